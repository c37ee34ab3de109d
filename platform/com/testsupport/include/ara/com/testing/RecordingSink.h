#pragma once

// Test double of a simulation channel connection's sink: records the lines the commands send it
// (their later replies and what they follow), with a wait, until the test closes it as a
// connection that ends.
//
// Threads: send from any thread; the rest from the test's thread. mutex_ guards the lines.

#include <ara/com/simulation/EventSink.h>
#include <ara/com/simulation/SimulationProtocol.h>

#include <ThreadSafety/Mutex.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <string>
#include <vector>

namespace ara::com::testing {

class RecordingSink final : public simulation::EventSink {
public:
    using Lines = std::vector<std::string>;

    bool send(std::string line) override {
        {
            qev::MutexLock lock(mutex_);
            if (closed_) {
                return false;
            }
            lines_.push_back(std::move(line));
        }
        changed_.notify_all();
        return true;
    }

    /// The connection ends: nothing more is taken.
    void close() {
        qev::MutexLock lock(mutex_);
        closed_ = true;
    }

    Lines lines() const {
        qev::MutexLock lock(mutex_);
        return lines_;
    }

    /// The lines once there are `count` of them, or at the deadline.
    Lines waitForLines(std::size_t count, std::chrono::milliseconds deadline = std::chrono::seconds(10)) const {
        qev::MutexLock lock(mutex_);
        lock.waitFor(changed_, deadline, [&]() QEV_REQUIRES(mutex_) { return lines_.size() >= count; });
        return lines_;
    }

private:
    mutable qev::Mutex mutex_;
    mutable std::condition_variable changed_;
    Lines lines_ QEV_GUARDED_BY(mutex_);
    bool closed_ QEV_GUARDED_BY(mutex_) = false;
};

/// The reply to a command line that came on the sink's connection, whether the protocol gave it
/// at once or the command sent it through the sink.
inline std::string replyOnConnection(simulation::SimulationProtocol& protocol,
                                     const std::shared_ptr<RecordingSink>& sink, const std::string& line) {
    const auto before = sink->lines().size();
    const auto direct = protocol.handle(line, sink);
    return direct.empty() ? sink->waitForLines(before + 1).at(before) : direct;
}

}  // namespace ara::com::testing
