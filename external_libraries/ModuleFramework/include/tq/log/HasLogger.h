#pragma once

#include <tq/log/LogStatement.h>
#include <tq/log/LoggerBase.h>

#include <memory>

namespace tq::log {

/// Logging base of every module and service object. Log with `TQ_LOG_<LEVEL>(*this) << …`
/// (tq/log/LogStatement.h): the statement builds nothing for a disabled level and nothing
/// before setLogger.
class HasLogger {
public:
    virtual ~HasLogger() = default;
    virtual void setLogger(std::shared_ptr<LoggerBase> logger) { logger_ = std::move(logger); }
    /// Whether a line of the level would be logged; false before setLogger.
    virtual bool LogEnabled(LogLevel level) const { return detail::isEnabled(logger_.get(), level); }

protected:
    const std::shared_ptr<LoggerBase>& logger() const { return logger_; }

private:
    friend LoggerBase* detail::logTarget(const HasLogger& owner) noexcept;

    std::shared_ptr<LoggerBase> logger_;
};

inline LoggerBase* detail::logTarget(const HasLogger& owner) noexcept {
    return owner.logger_.get();
}

}  // namespace tq::log
