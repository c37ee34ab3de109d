#pragma once

#include <tq/testing/Recorder.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qev {
class Notification;
}

namespace qev::testing {

/// The ordered lines of a recording double's trace, and the labels of the notifications it
/// has seen, so that a notification that comes back by uuid alone reads as "0x<id>".
///
/// Thread-safe: the lines are a tq::testing::Recorder, one mutex guards the labels; the
/// recording thread and a test thread may use it at the same time.
class TraceRecorder {
public:
    virtual ~TraceRecorder() = default;

    /// Adds a line of the test's own (such as a step marker) at this point of the trace.
    void mark(const std::string& line);
    /// The lines recorded so far, in order.
    std::vector<std::string> lines() const;
    void clear();
    /// Waits until the line was recorded; false at the deadline.
    bool waitForLine(const std::string& line, std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
    /// Waits until `count` recorded lines satisfy the predicate; false at the deadline.
    bool waitForCount(const std::function<bool(const std::string&)>& predicate, std::size_t count,
                      std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
    /// The uuid of the latest notification of this id that was seen; empty when none.
    std::string uuidOf(unsigned int notificationId) const;
    /// The text with every notification uuid seen so far replaced by its label, so that
    /// texts that name records (log lines) compare across runs.
    std::string withLabels(std::string text) const;

protected:
    void record(std::string line) { mark(line); }
    /// The label of the notification with this uuid, or the uuid when it was never seen.
    std::string notificationLabel(const std::string& uuid) const;
    /// Remembers the notification's uuid and label.
    void learn(const Notification& notification);

private:
    tq::testing::Recorder<std::string> lines_;
    mutable qev::Mutex mutex_;
    std::map<std::string, std::string> labels_ QEV_GUARDED_BY(mutex_);
    std::map<unsigned int, std::string> uuids_ QEV_GUARDED_BY(mutex_);
};

}  // namespace qev::testing
