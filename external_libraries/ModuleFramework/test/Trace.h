#pragma once

// Labels that callbacks add, each with its thread, and that a test waits on.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tqtest {

/// Labels in the order added, each with the thread that added it.
class Trace {
public:
    void add(std::string label) {
        std::lock_guard<std::mutex> lock(mutex_);
        labels_.push_back(std::move(label));
        threads_.push_back(std::this_thread::get_id());
        changed_.notify_all();
    }
    bool waitForCount(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return labels_.size() >= count; });
    }
    std::vector<std::string> labels() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return labels_;
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> labels_;
    std::vector<std::thread::id> threads_;
};

}  // namespace tqtest
