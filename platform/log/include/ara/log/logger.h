#pragma once

#include <ara/log/common.h>
#include <ara/log/logstream.h>

#include <string>

namespace ara::log {

/// The logger of one context id. Owned by the platform: references returned by
/// CreateLogger stay valid until the process ends. Safe to use from any thread.
class Logger final {
public:
    Logger(std::string contextId, std::string contextDescription);

    bool IsLogEnabled(LogLevel level) const noexcept;

    LogStream LogFatal() const { return WithLevel(LogLevel::kFatal); }
    LogStream LogError() const { return WithLevel(LogLevel::kError); }
    LogStream LogWarn() const { return WithLevel(LogLevel::kWarn); }
    LogStream LogInfo() const { return WithLevel(LogLevel::kInfo); }
    LogStream LogDebug() const { return WithLevel(LogLevel::kDebug); }
    LogStream LogVerbose() const { return WithLevel(LogLevel::kVerbose); }
    LogStream WithLevel(LogLevel level) const { return LogStream(*this, level); }

    const std::string& contextId() const noexcept { return contextId_; }

private:
    std::string contextId_;
    std::string contextDescription_;
};

}  // namespace ara::log
