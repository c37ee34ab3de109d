#pragma once

// One platform thread of the communication stand-in: a FIFO of work (handler calls, request
// answers) run one after another. With its own thread the work runs there; in manual-pump mode
// nothing runs until a test calls runPending, which runs the work on the calling thread, so a
// test decides exactly when the platform acts.
//
// Threads: post, waitIdle and the counters from any thread; runPending from the test's thread.
// mutex_ guards the queue, the running count and the flags. A task never runs with mutex_ held.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ara::com::internal {

class PlatformExecutor final {
public:
    enum class Mode { kManualPump, kOwnThread };

    explicit PlatformExecutor(Mode mode);
    ~PlatformExecutor();
    PlatformExecutor(const PlatformExecutor&) = delete;
    PlatformExecutor& operator=(const PlatformExecutor&) = delete;

    /// Queues a task; dropped after shutdown. An exception a task throws is caught and counted,
    /// as a platform thread survives whatever a handler throws.
    void post(std::function<void()> task);

    /// Manual-pump mode: runs queued tasks on the calling thread until none is left, including
    /// those the tasks queue; returns how many ran. With an own thread it runs nothing.
    std::size_t runPending();

    /// Waits until no task is queued or running; false at the deadline.
    bool waitIdle(std::chrono::milliseconds deadline);
    bool idle() const;

    /// Stops accepting work, drops what is queued and joins the own thread. A task that is
    /// running on another thread finishes first.
    void shutdown();

    std::size_t escapedExceptions() const;

private:
    void workerLoop();
    bool takeNext(std::function<void()>& task);
    void runTask(std::function<void()>& task);

    const Mode mode_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
    std::size_t running_ = 0;
    std::size_t escapedExceptions_ = 0;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace ara::com::internal
