#pragma once

// Test hook of the log stand-in: while a LogCapture exists, every sent message is recorded
// (instead of printed) and the level threshold is verbose unless a test sets another.

#include <ara/log/common.h>

#include <ThreadSafety/Mutex.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <string>
#include <vector>

namespace ara::log {

struct LogRecord {
    std::string context;
    LogLevel level;
    std::string text;
};

class LogCapture final {
public:
    explicit LogCapture(LogLevel threshold = LogLevel::kVerbose);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void setThreshold(LogLevel threshold);
    std::vector<LogRecord> records() const;
    /// Texts of one context (all contexts when empty), in the order sent.
    std::vector<std::string> texts(const std::string& context = {}) const;
    bool contains(const std::string& text) const;
    void clear();

    /// Waits until a recorded message satisfies the predicate; false at the deadline.
    bool waitFor(const std::function<bool(const LogRecord&)>& predicate,
                 std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
    /// Waits until `count` recorded messages satisfy the predicate; false at the deadline.
    bool waitForCount(const std::function<bool(const LogRecord&)>& predicate, std::size_t count,
                      std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
    /// Waits until a message with exactly this text (of the context, if given) was sent.
    bool waitForText(const std::string& text, const std::string& context = {},
                     std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;

    void record(const std::string& context, LogLevel level, const std::string& text);

private:
    mutable qev::Mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<LogRecord> records_ QEV_GUARDED_BY(mutex_);
};

}  // namespace ara::log
