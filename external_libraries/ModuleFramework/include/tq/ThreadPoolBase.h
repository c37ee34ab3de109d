#pragma once

#include <functional>
#include <memory>

namespace tq {

/// The pool of worker threads on which every timer callback of the process runs.
class ThreadPoolBase {
public:
    virtual ~ThreadPoolBase() = default;
    /// Creates the workers; false when already running.
    virtual bool start() = 0;
    /// Ends and joins the workers after the tasks they are running; queued tasks stay queued.
    /// False when already stopped.
    virtual bool stop() = 0;
    /// Drops every queued task without calling it; only while stopped (else false).
    virtual bool reset() = 0;
    /// Queues a task for the next free worker; false (and the task is dropped) while stopped.
    virtual bool enqueue(std::function<void()> task) = 0;
};

/// The pool of the process's workers (ThreadPoolImpl), not yet started.
std::unique_ptr<ThreadPoolBase> createThreadPool(unsigned char workerCount);

}  // namespace tq
