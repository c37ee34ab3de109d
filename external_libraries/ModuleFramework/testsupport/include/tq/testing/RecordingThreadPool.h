#pragma once

// A thread pool that runs nothing by itself: it keeps the tasks until the test runs them,
// so that a test can act while a timer's expiry is queued.

#include <tq/ThreadPoolBase.h>

#include <ThreadSafety/Mutex.h>

#include <chrono>
#include <condition_variable>
#include <deque>

namespace tq::testing {

/// Any thread enqueues; the test thread waits for and runs the tasks. One mutex guards the
/// queue; tasks run without it.
class RecordingThreadPool final : public ThreadPoolBase {
public:
    bool start() override { return true; }
    bool stop() override { return true; }
    bool reset() override {
        std::deque<std::function<void()>> dropped;
        qev::MutexLock lock(mutex_);
        dropped.swap(tasks_);
        return true;
    }
    bool enqueue(std::function<void()> task) override {
        qev::MutexLock lock(mutex_);
        tasks_.push_back(std::move(task));
        changed_.notify_all();
        return true;
    }

    /// Waits until at least `count` tasks are kept; false at the deadline.
    bool waitForTasks(std::size_t count, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
        qev::MutexLock lock(mutex_);
        return lock.waitFor(changed_, deadline, [&]() QEV_REQUIRES(mutex_) { return tasks_.size() >= count; });
    }
    /// Runs the kept tasks in the order enqueued, on the calling thread; returns how many ran.
    std::size_t runAll() {
        std::deque<std::function<void()>> tasks;
        {
            qev::MutexLock lock(mutex_);
            tasks.swap(tasks_);
        }
        for (auto& task : tasks) {
            task();
        }
        return tasks.size();
    }

private:
    qev::Mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_ QEV_GUARDED_BY(mutex_);
};

}  // namespace tq::testing
