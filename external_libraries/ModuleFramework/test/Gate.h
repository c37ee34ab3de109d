#pragma once

// Holds a thread (a pool worker in a callback) until the test opens the gate.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tqtest {

class Gate {
public:
    /// Blocks the calling thread until `open`, after telling `waitUntilHeld`.
    void pass() {
        std::unique_lock<std::mutex> lock(mutex_);
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    bool waitUntilHeld() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return held_; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool open_ = false;
};

}  // namespace tqtest
