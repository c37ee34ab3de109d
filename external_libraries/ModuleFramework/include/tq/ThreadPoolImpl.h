#pragma once

#include <tq/ThreadPoolBase.h>

#include <ThreadSafety/Mutex.h>

#include <condition_variable>
#include <deque>
#include <thread>
#include <vector>

namespace tq {

/// A fixed number of workers taking tasks first in, first out.
///
/// Threads: `start`, `stop` and `reset` are called by one controlling thread (the main
/// module's), which alone touches the worker list; `enqueue` is called from any thread (the
/// timer thread, holding the timer manager's mutex); the workers run the tasks. The mutex
/// guards the stopped flag and the task queue only; the pool never calls out while holding
/// it, so it is always the last lock taken. A task runs without any lock of the pool.
///
/// A task that throws is dropped: the worker catches the exception and takes the next task.
class ThreadPoolImpl final : public ThreadPoolBase {
public:
    explicit ThreadPoolImpl(unsigned char workerCount);
    /// Stops the pool; queued tasks are destroyed without being called.
    ~ThreadPoolImpl() override;
    ThreadPoolImpl(const ThreadPoolImpl&) = delete;
    ThreadPoolImpl& operator=(const ThreadPoolImpl&) = delete;

    bool start() override QEV_EXCLUDES(mutex_);
    bool stop() override QEV_EXCLUDES(mutex_);
    bool reset() override QEV_EXCLUDES(mutex_);
    bool enqueue(std::function<void()> task) override QEV_EXCLUDES(mutex_);

private:
    void work() QEV_EXCLUDES(mutex_);

    qev::Mutex mutex_;
    bool stopped_ QEV_GUARDED_BY(mutex_) = true;
    std::vector<std::thread> workers_;
    std::deque<std::function<void()>> tasks_ QEV_GUARDED_BY(mutex_);
    std::condition_variable wakeUp_;
    const unsigned char workerCount_;
};

}  // namespace tq
