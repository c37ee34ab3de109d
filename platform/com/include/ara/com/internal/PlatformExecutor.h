#pragma once

// One platform thread of the communication stand-in: a FIFO of work (handler calls, request
// answers) run one after another. With its own thread the work runs there; in manual-pump mode
// nothing runs until a test calls runPending, which runs the work on the calling thread, so a
// test decides exactly when the platform acts.
//
// Threads: post, waitIdle and the counters from any thread; runPending from the test's thread.
// State::mutex guards the queue, the running count and the flags. A task never runs with the
// mutex held.
//
// Lifetime: a task may drop the last reference to whatever owns the executor, so the executor
// can be destroyed on its own thread. The queue and its counters therefore live in a State that
// the own thread shares; destroyed there, the executor hands the thread over (detaches it),
// and the thread ends after that task without touching the executor again.

#include <ThreadSafety/Mutex.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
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
    /// running on another thread finishes first. Called on the own thread (from a task), it
    /// cannot wait for that task: the thread is detached and ends once the task returns.
    void shutdown();

    std::size_t escapedExceptions() const;

private:
    struct State {
        mutable qev::Mutex mutex;
        std::condition_variable changed;
        std::deque<std::function<void()>> queue QEV_GUARDED_BY(mutex);
        std::size_t running QEV_GUARDED_BY(mutex) = 0;
        std::size_t escapedExceptions QEV_GUARDED_BY(mutex) = 0;
        bool stopping QEV_GUARDED_BY(mutex) = false;
    };

    static void workerLoop(const std::shared_ptr<State>& state);
    static bool takeNext(State& state, std::function<void()>& task);
    static void runTask(State& state, std::function<void()>& task);

    const Mode mode_;
    const std::shared_ptr<State> state_;
    std::thread worker_;
};

}  // namespace ara::com::internal
