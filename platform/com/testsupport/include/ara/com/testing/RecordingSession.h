#pragma once

// Test double of a simulation channel connection: records the event lines a command sends it
// and holds what the command keeps, until the test ends the connection (`end`).
//
// Threads: send from any thread; the rest from the test's thread. mutex_ guards the lines.

#include <ara/com/simulation/SimulationSession.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ara::com::testing {

class RecordingSession final : public simulation::SimulationSession {
public:
    bool send(const std::string& line) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (ended_) {
                return false;
            }
            lines_.push_back(line);
        }
        changed_.notify_all();
        return true;
    }

    void keep(std::shared_ptr<void> subscription) override { kept_.push_back(std::move(subscription)); }

    /// The connection ends: nothing more is recorded, what was kept is released.
    void end() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ended_ = true;
        }
        kept_.clear();
    }

    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

    bool waitForLines(std::size_t count, std::chrono::milliseconds deadline = std::chrono::seconds(10)) const {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, deadline, [&] { return lines_.size() >= count; });
    }

    std::size_t kept() const { return kept_.size(); }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool ended_ = false;
    std::vector<std::shared_ptr<void>> kept_;
};

}  // namespace ara::com::testing
