/*
 * Stores each log message the backend routes to it, under a mutex, and wakes waiting threads
 * through a condition variable whenever one is added. Construction installs the capture in the
 * backend with a threshold and keeps the threshold that stood before in a file-level variable.
 * Destruction uninstalls the capture and restores that threshold. The query functions copy or scan
 * the records under the lock. The wait functions re-check their predicate on each wake-up until it
 * holds or the deadline passes.
 */
#include <ara/log/LogCapture.h>

#include "LogBackend.h"

#include <algorithm>

namespace ara::log {
namespace {
// Holds the threshold that stood before the capture was installed. kInfo applies only until the
// first LogCapture sets it.
LogLevel g_savedThreshold = LogLevel::kInfo;
}

LogCapture::LogCapture(LogLevel threshold) { g_savedThreshold = backend::installCapture(this, threshold); }

LogCapture::~LogCapture() {
    // Passing nullptr removes the capture; the threshold saved at construction is put back.
    backend::installCapture(nullptr, g_savedThreshold);
}

void LogCapture::setThreshold(LogLevel threshold) { backend::setThreshold(threshold); }

void LogCapture::record(const std::string& context, LogLevel level, const std::string& text) {
    {
        qev::MutexLock lock(mutex_);
        records_.push_back(LogRecord{context, level, text});
    }
    // The notification is sent after the lock is released, so woken waiters can take the mutex at
    // once.
    changed_.notify_all();
}

std::vector<LogRecord> LogCapture::records() const {
    qev::MutexLock lock(mutex_);
    return records_;
}

std::vector<std::string> LogCapture::texts(const std::string& context) const {
    qev::MutexLock lock(mutex_);
    std::vector<std::string> result;
    for (const auto& r : records_) {
        // An empty context selects every record.
        if (context.empty() || r.context == context) {
            result.push_back(r.text);
        }
    }
    return result;
}

bool LogCapture::contains(const std::string& text) const {
    qev::MutexLock lock(mutex_);
    return std::any_of(records_.begin(), records_.end(), [&](const LogRecord& r) { return r.text == text; });
}

void LogCapture::clear() {
    qev::MutexLock lock(mutex_);
    records_.clear();
}

bool LogCapture::waitFor(const std::function<bool(const LogRecord&)>& predicate,
                         std::chrono::milliseconds deadline) const {
    qev::MutexLock lock(mutex_);
    // The predicate runs over all records, so a message recorded before the wait began satisfies
    // it at once.
    return lock.waitFor(changed_, deadline, [&]() QEV_REQUIRES(mutex_) {
        return std::any_of(records_.begin(), records_.end(), predicate);
    });
}

bool LogCapture::waitForCount(const std::function<bool(const LogRecord&)>& predicate, std::size_t count,
                              std::chrono::milliseconds deadline) const {
    qev::MutexLock lock(mutex_);
    return lock.waitFor(changed_, deadline, [&]() QEV_REQUIRES(mutex_) {
        // The condition is "at least count". For example, count 2 with three matching records
        // returns true immediately.
        return static_cast<std::size_t>(std::count_if(records_.begin(), records_.end(), predicate)) >= count;
    });
}

bool LogCapture::waitForText(const std::string& text, const std::string& context,
                             std::chrono::milliseconds deadline) const {
    // The text must match exactly. An empty context matches any context.
    return waitFor([&](const LogRecord& r) { return r.text == text && (context.empty() || r.context == context); },
                   deadline);
}

}  // namespace ara::log
