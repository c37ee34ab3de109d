/*
 * A pool of workerCount_ threads taking tasks in FIFO order from one queue guarded by mutex_.
 * start and stop switch the stopped_ flag, and each fails when the pool is already in the state it
 * asks for. Tasks are accepted only while the pool runs, and reset discards tasks left queued
 * after a stop.
 */
#include <tq/ThreadPoolImpl.h>

namespace tq {

ThreadPoolImpl::ThreadPoolImpl(unsigned char workerCount) : workerCount_(workerCount) {}

// Joins every worker before the queue and mutex are destroyed.
ThreadPoolImpl::~ThreadPoolImpl() { stop(); }

bool ThreadPoolImpl::start() {
    {
        qev::MutexLock lock(mutex_);
        if (!stopped_) {
            return false;
        }
        stopped_ = false;
    }
    workers_.reserve(workerCount_);
    for (unsigned int i = 0; i < workerCount_; ++i) {
        workers_.emplace_back([this] { work(); });
    }
    return true;
}

bool ThreadPoolImpl::stop() {
    {
        qev::MutexLock lock(mutex_);
        if (stopped_) {
            return false;
        }
        stopped_ = true;
    }
    // notify_all wakes every worker so each one sees stopped_ and returns; tasks still queued stay
    // until reset or the next start.
    wakeUp_.notify_all();
    for (auto& worker : workers_) {
        worker.join();
    }
    workers_.clear();
    return true;
}

bool ThreadPoolImpl::reset() {
    std::deque<std::function<void()>> dropped;
    {
        qev::MutexLock lock(mutex_);
        if (!stopped_) {
            return false;
        }
        // Only a stopped pool can be reset, so no worker is reading the queue while it is swapped
        // out.
        dropped.swap(tasks_);
    }
    // The tasks' captures are released outside the lock: their destructors may take locks.
    return true;
}

bool ThreadPoolImpl::enqueue(std::function<void()> task) {
    {
        qev::MutexLock lock(mutex_);
        if (stopped_) {
            return false;
        }
        tasks_.push_back(std::move(task));
    }
    // A single worker is woken per task, after the lock is released.
    wakeUp_.notify_one();
    return true;
}

void ThreadPoolImpl::work() {
    for (;;) {
        std::function<void()> task;
        {
            qev::MutexLock lock(mutex_);
            lock.wait(wakeUp_, [this]() QEV_REQUIRES(mutex_) { return stopped_ || !tasks_.empty(); });
            // stopped_ is checked before the queue, so once stop is called no further queued task
            // is started.
            if (stopped_) {
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        try {
            task();
        } catch (...) {
            // No task of the system throws; one that does must not end the process.
        }
    }
}

std::unique_ptr<ThreadPoolBase> createThreadPool(unsigned char workerCount) {
    return std::make_unique<ThreadPoolImpl>(workerCount);
}

}  // namespace tq
