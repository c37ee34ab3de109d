#pragma once

// Records what platform handlers were called with, from whichever thread calls them, and lets
// a test wait for a number of calls.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace aracomtest {

template <class T>
class Recorder {
public:
    void record(T value) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            calls_.push_back(std::move(value));
        }
        changed_.notify_all();
    }

    bool waitForCount(std::size_t count, std::chrono::milliseconds deadline = std::chrono::seconds(10)) const {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, deadline, [&] { return calls_.size() >= count; });
    }

    std::vector<T> calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

    std::size_t count() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_.size();
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<T> calls_;
};

}  // namespace aracomtest
