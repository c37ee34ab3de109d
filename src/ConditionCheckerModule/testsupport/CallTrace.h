#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace qev::testing {

/// The calls that test doubles received, one line each, in the order they arrived. Doubles
/// that share one trace show the order across all of them.
///
/// Threads: any thread adds; the test thread reads and waits. One mutex guards the lines.
class CallTrace {
public:
    void add(std::string line);
    std::vector<std::string> lines() const;
    void clear();
    /// Waits until at least `count` lines were added; false at the deadline.
    bool waitForCount(std::size_t count, std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
    /// Waits until a line equal to `line` was added; false at the deadline.
    bool waitFor(const std::string& line, std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable added_;
    std::vector<std::string> lines_;
};

}  // namespace qev::testing
