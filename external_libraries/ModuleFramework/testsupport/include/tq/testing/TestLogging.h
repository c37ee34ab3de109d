#pragma once

// Loggers for tests: real framework loggers over the platform's log stand-in, whose lines a
// ara::log::LogCapture records.

#include <ara/log/LogCapture.h>
#include <tq/log/ARALogger.h>

#include <memory>
#include <string>

namespace tq::testing {

/// Initialises the framework's logging once per process and returns a new logger.
inline std::shared_ptr<log::LoggerBase> makeLogger(const std::string& contextId) {
    log::LoggerBase::initLogging("TEST", "test", log::LogLevel::VERBOSE);
    return std::make_shared<log::ARALogger>(contextId);
}

}  // namespace tq::testing
