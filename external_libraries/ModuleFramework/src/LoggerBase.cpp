/*
 * Holds the process-wide logging values; the first initLogging call fixes them, and later calls
 * are ignored.
 */
#include <tq/log/LoggerBase.h>

namespace tq::log {

std::string LoggerBase::APP_ID;
std::string LoggerBase::APP_DESCRIPTION;
bool LoggerBase::IS_INITIALIZED = false;
// INFO stays the default level until initLogging supplies one.
LogLevel LoggerBase::DEFAULT_LOG_LEVEL = LogLevel::INFO;

void LoggerBase::initLogging(const std::string& appId, const std::string& appDescription, LogLevel defaultLevel) {
    if (IS_INITIALIZED) {
        return;
    }
    APP_ID = appId;
    APP_DESCRIPTION = appDescription;
    DEFAULT_LOG_LEVEL = defaultLevel;
    IS_INITIALIZED = true;
}

}  // namespace tq::log
