#pragma once

#include <ara/log/common.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ara::log {

class Logger;

/// One log message. It is sent when the stream is destroyed (or flushed), and only when its
/// logger's context has the level enabled at that moment. A stream belongs to one thread.
class LogStream final {
public:
    LogStream(const Logger& logger, LogLevel level) noexcept;
    ~LogStream();
    LogStream(LogStream&& other) noexcept;
    LogStream(const LogStream&) = delete;
    LogStream& operator=(const LogStream&) = delete;
    LogStream& operator=(LogStream&&) = delete;

    /// Sends what was appended so far and starts an empty message.
    void Flush();

    LogStream& operator<<(std::string_view text);
    LogStream& operator<<(const std::string& text) { return *this << std::string_view(text); }
    LogStream& operator<<(const char* text) { return *this << std::string_view(text); }
    LogStream& operator<<(bool value);
    LogStream& operator<<(std::int64_t value);
    LogStream& operator<<(std::uint64_t value);
    LogStream& operator<<(double value);

private:
    const Logger* logger_;
    LogLevel level_;
    bool enabled_;
    std::string text_;
};

}  // namespace ara::log
