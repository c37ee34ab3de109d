#pragma once

#include "TriggerNotificationModule/provider/IOvqLogger.h"

#include <tq/log/HasLogger.h>

namespace qev {

/// Writes the provider layer's own reports into the trigger module's log, with control
/// characters escaped (they may name a client's texts); called from any thread.
class ProviderListener final : public kpx::services::ovq::internal::datatypes::IOvqLogger, public tq::log::HasLogger {
public:
    void onOvqError(const std::string& text) override;
    void onOvqLog(const std::string& text) override;
};

}  // namespace qev
