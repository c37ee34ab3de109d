#pragma once

#include <tq/log/LoggerBase.h>

#include <memory>

namespace tq::log {

/// Logging base of every module and service object. Ask LogEnabled(level) before taking a
/// stream, so that no text is built for a disabled level.
class HasLogger {
public:
    virtual ~HasLogger() = default;
    virtual void setLogger(std::shared_ptr<LoggerBase> logger) { logger_ = std::move(logger); }
    virtual bool LogEnabled(LogLevel level) const { return logger_ && logger_->isLogEnabled(level); }
    virtual LogStream LogFatal() const { return logger_->getLogStream(LogLevel::FATAL); }
    virtual LogStream LogError() const { return logger_->getLogStream(LogLevel::ERROR); }
    virtual LogStream LogWarn() const { return logger_->getLogStream(LogLevel::WARNING); }
    virtual LogStream LogInfo() const { return logger_->getLogStream(LogLevel::INFO); }
    virtual LogStream LogDebug() const { return logger_->getLogStream(LogLevel::DEBUG); }
    virtual LogStream LogVerbose() const { return logger_->getLogStream(LogLevel::VERBOSE); }

protected:
    const std::shared_ptr<LoggerBase>& logger() const { return logger_; }

private:
    std::shared_ptr<LoggerBase> logger_;
};

}  // namespace tq::log
