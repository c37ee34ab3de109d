#pragma once

#include <string>

namespace kpx::services::ovq::internal::datatypes {

/// The provider layer's logger, implemented by the application; called from any thread.
class IOvqLogger {
public:
    virtual ~IOvqLogger() = default;
    virtual void onOvqError(const std::string& text) = 0;
    virtual void onOvqLog(const std::string& text) = 0;
};

}  // namespace kpx::services::ovq::internal::datatypes
