/*
 * Holds the trace lines in a vector under one mutex. add appends a line and then wakes every
 * waiter, so waitForCount and waitFor can block a test until the lines it expects arrive or the
 * deadline passes; they return the predicate's final result.
 */
#include "ConditionCheckerModule/testsupport/CallTrace.h"

#include <algorithm>

namespace qev::testing {

void CallTrace::add(std::string line) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(std::move(line));
    }
    // Notified only after the lock is released.
    added_.notify_all();
}

std::vector<std::string> CallTrace::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

void CallTrace::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

bool CallTrace::waitForCount(std::size_t count, std::chrono::milliseconds deadline) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return added_.wait_for(lock, deadline, [&] { return lines_.size() >= count; });
}

bool CallTrace::waitFor(const std::string& line, std::chrono::milliseconds deadline) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return added_.wait_for(lock, deadline, [&] { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); });
}

}  // namespace qev::testing
