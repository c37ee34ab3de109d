#pragma once

#include <tq/log/LogLevel.h>
#include <tq/log/LogStream.h>

#include <string>

namespace tq::log {

/// A logger of one context id. One logger is shared by every thread that works for its
/// owner; implementations keep no per-call state.
class LoggerBase {
public:
    virtual ~LoggerBase() = default;
    virtual bool isLogEnabled(LogLevel level) = 0;
    virtual LogStream getLogStream(LogLevel level) = 0;
    virtual void setLogLevel(LogLevel level) = 0;
    virtual void log(LogLevel level, const std::string& text) = 0;
    virtual void fatal(const std::string& text) = 0;
    virtual void error(const std::string& text) = 0;
    virtual void warning(const std::string& text) = 0;
    virtual void info(const std::string& text) = 0;
    virtual void debug(const std::string& text) = 0;
    virtual void verbose(const std::string& text) = 0;

    /// Fixes the application's values on the first call; later calls change nothing.
    /// Called once on the main thread before any logger is made.
    static void initLogging(const std::string& appId, const std::string& appDescription, LogLevel defaultLevel);

    static std::string APP_ID;
    static std::string APP_DESCRIPTION;
    static bool IS_INITIALIZED;
    static LogLevel DEFAULT_LOG_LEVEL;
};

}  // namespace tq::log
