#pragma once

// The one recorder of the tests: values (lines, calls, labels) that any thread adds, kept in
// order, and waits for them that end at a deadline instead of sleeping. Test doubles record into
// one and tests read or wait on it. It sits at the lowest level, so that the platform stand-in,
// the web-interface libraries and the code on tq share it; tq/testing/Recorder.h and
// Util/testing/Recorder.h name it with their own default deadline.

#include <ThreadSafety/Mutex.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <vector>

namespace qev::testing {

/// Threads: any thread adds; any thread reads and waits. One mutex guards the values; waits
/// hold it only while they check. `DeadlineMs` is the deadline of a wait that names none.
template <typename T, long DeadlineMs = 10000>
class Recorder {
public:
    static constexpr std::chrono::milliseconds kDeadline{DeadlineMs};

    void add(T value) QEV_EXCLUDES(mutex_) {
        {
            qev::MutexLock lock(mutex_);
            items_.push_back(std::move(value));
        }
        added_.notify_all();
    }

    /// The values added so far, in order.
    std::vector<T> items() const QEV_EXCLUDES(mutex_) {
        qev::MutexLock lock(mutex_);
        return items_;
    }

    std::size_t count() const QEV_EXCLUDES(mutex_) {
        qev::MutexLock lock(mutex_);
        return items_.size();
    }

    void clear() QEV_EXCLUDES(mutex_) {
        qev::MutexLock lock(mutex_);
        items_.clear();
    }

    /// Waits until the values added so far satisfy `done` (called with them, under the lock);
    /// false at the deadline.
    template <typename Predicate>
    bool waitUntil(Predicate done, std::chrono::milliseconds deadline = kDeadline) const QEV_EXCLUDES(mutex_) {
        qev::MutexLock lock(mutex_);
        return lock.waitFor(added_, deadline, [&]() QEV_REQUIRES(mutex_) { return done(items_); });
    }

    /// Waits until at least `count` values were added; false at the deadline.
    bool waitForCount(std::size_t count, std::chrono::milliseconds deadline = kDeadline) const {
        return waitUntil([count](const std::vector<T>& items) { return items.size() >= count; }, deadline);
    }

    /// Waits until a value equal to `value` was added; false at the deadline.
    bool waitFor(const T& value, std::chrono::milliseconds deadline = kDeadline) const {
        return waitUntil(
            [&value](const std::vector<T>& items) { return std::find(items.begin(), items.end(), value) != items.end(); },
            deadline);
    }

private:
    mutable qev::Mutex mutex_;
    mutable std::condition_variable added_;
    std::vector<T> items_ QEV_GUARDED_BY(mutex_);
};

}  // namespace qev::testing
