#pragma once

#include <tq/log/LoggerBase.h>

#include <memory>
#include <string>

namespace tq::log {

class LoggerFactoryBase {
public:
    virtual ~LoggerFactoryBase() = default;
    /// A new logger of the context id on every call.
    virtual std::shared_ptr<LoggerBase> getLogger(const std::string& contextId) const = 0;
};

}  // namespace tq::log
