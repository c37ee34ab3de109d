#pragma once

#include <tq/log/LoggerBase.h>

#include <cstdint>
#include <string>

namespace ara::log {
class Logger;
}

namespace tq::log {

/// A logger over the platform's log service. The first one constructed initialises the
/// platform's logging for the process. Texts longer than one platform message are sent
/// in numbered pieces ("0:…", "1:…").
class ARALogger final : public LoggerBase {
public:
    /// Throws std::runtime_error("Logger is not initialized!") before LoggerBase::initLogging.
    explicit ARALogger(const std::string& contextId);

    static void initLogging();
    /// The platform level of a framework level; values above 6 give 6 (verbose).
    static std::uint8_t mapLogLevel(LogLevel level);

    bool isLogEnabled(LogLevel level) override;
    LogStream getLogStream(LogLevel level) override;
    void setLogLevel(LogLevel level) override;
    void log(LogLevel level, const std::string& text) override;
    void fatal(const std::string& text) override;
    void error(const std::string& text) override;
    void warning(const std::string& text) override;
    void info(const std::string& text) override;
    void debug(const std::string& text) override;
    void verbose(const std::string& text) override;

    static bool IS_INITIALIZED;
    /// Longest text sent as one platform message.
    static constexpr std::size_t MAX_PIECE = 1379;

private:
    void emit(std::uint8_t platformLevel, const std::string& text);

    ara::log::Logger& logger_;
};

}  // namespace tq::log
