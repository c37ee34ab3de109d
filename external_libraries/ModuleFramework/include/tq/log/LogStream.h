#pragma once

#include <tq/log/LogLevel.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

namespace tq::log {

class LoggerBase;
class LogStream;

namespace detail {
template <typename T, typename = void>
struct PrintsItself : std::false_type {};
// Records and messages print themselves with `void print(LogStream&) const`.
template <typename T>
struct PrintsItself<T, std::void_t<decltype(std::declval<const T&>().print(std::declval<LogStream&>()))>>
    : std::true_type {};
}  // namespace detail

/// A handle on one log line. Copies share the line; the line goes to the logger when the
/// last handle is destroyed. A stream and its copies belong to one thread.
class LogStream final {
public:
    LogStream(LoggerBase* logger, LogLevel level);
    LogStream(const LogStream& other) noexcept;
    LogStream& operator=(const LogStream&) = delete;
    ~LogStream();

    template <typename T>
    LogStream& operator<<(const T& value) {
        if constexpr (detail::PrintsItself<T>::value) {
            value.print(*this);
        } else {
            line_->text << value;
        }
        return *this;
    }

    /// The text appended so far.
    std::string str() const { return line_->text.str(); }

private:
    struct Line {
        std::ostringstream text;
        LogLevel level;
        LoggerBase* logger;
        std::int32_t handles;
    };
    Line* line_;
};

}  // namespace tq::log
