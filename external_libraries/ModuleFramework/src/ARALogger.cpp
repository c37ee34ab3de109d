/*
 * Sends framework log lines to a platform ara::log logger of one context id. The first logger made
 * also sets up platform logging from the values fixed by LoggerBase::initLogging. Levels are
 * passed to the platform by number. A LogStream from getLogStream hands its finished line to
 * log(), which picks the per-level method, and that method writes through emit.
 */
#include <tq/log/ARALogger.h>

#include <ara/log/logging.h>

#include <stdexcept>
#include <string_view>

namespace tq::log {

bool ARALogger::IS_INITIALIZED = false;

ARALogger::ARALogger(const std::string& contextId)
    : logger_((IS_INITIALIZED ? void() : initLogging(), ara::log::CreateLogger(contextId, "Tandor logger"))) {}

void ARALogger::initLogging() {
    if (!LoggerBase::IS_INITIALIZED) {
        // LoggerBase::initLogging must run first; without it no ARALogger can be constructed.
        throw std::runtime_error("Logger is not initialized!");
    }
    if (!IS_INITIALIZED) {
        IS_INITIALIZED = true;
        ara::log::InitLogging(APP_ID, APP_DESCRIPTION, static_cast<ara::log::LogLevel>(mapLogLevel(DEFAULT_LOG_LEVEL)),
                              ara::log::LogMode::kRemote, "");
    }
}

std::uint8_t ARALogger::mapLogLevel(LogLevel level) {
    const auto value = static_cast<std::uint8_t>(level);
    // Values above 6 are clamped to 6, the VERBOSE number; OFF stays 0.
    return value > 6 ? 6 : value;
}

bool ARALogger::isLogEnabled(LogLevel level) {
    return logger_.IsLogEnabled(static_cast<ara::log::LogLevel>(mapLogLevel(level)));
}

LogStream ARALogger::getLogStream(LogLevel level) { return LogStream(this, level); }

void ARALogger::setLogLevel(LogLevel) {}

void ARALogger::log(LogLevel level, const std::string& text) {
    switch (level) {
        case LogLevel::FATAL: fatal(text); break;
        case LogLevel::ERROR: error(text); break;
        case LogLevel::WARNING: warning(text); break;
        case LogLevel::INFO: info(text); break;
        case LogLevel::DEBUG: debug(text); break;
        case LogLevel::VERBOSE: verbose(text); break;
        // OFF and any value outside the enum write nothing.
        default: break;
    }
}

void ARALogger::fatal(const std::string& text) { emit(1, text); }
void ARALogger::error(const std::string& text) { emit(2, text); }
void ARALogger::warning(const std::string& text) { emit(3, text); }
void ARALogger::info(const std::string& text) { emit(4, text); }
void ARALogger::debug(const std::string& text) { emit(5, text); }
void ARALogger::verbose(const std::string& text) { emit(6, text); }

void ARALogger::emit(std::uint8_t platformLevel, const std::string& text) {
    const auto level = static_cast<ara::log::LogLevel>(platformLevel);
    if (text.size() <= MAX_PIECE) {
        logger_.WithLevel(level) << text;
        return;
    }
    const std::string_view all(text);
    std::uint64_t piece = 0;
    // A text longer than MAX_PIECE is split into numbered pieces; for example, 2.5 × MAX_PIECE
    // characters become lines "0:…", "1:…" and "2:…", the last holding the remaining half piece.
    for (std::size_t offset = 0; offset < all.size(); offset += MAX_PIECE, ++piece) {
        logger_.WithLevel(level) << piece << ":" << all.substr(offset, MAX_PIECE);
    }
}

}  // namespace tq::log
