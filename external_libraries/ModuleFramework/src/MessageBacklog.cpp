/*
 * Counts messages still queued in the modules. Callbacks given to whenCaughtUp run once the count
 * is at or below lowMark_. charge adds to the count, credit subtracts from it and releases waiters
 * when it falls low enough. release takes the waiting list under the lock and runs it outside the
 * lock.
 */
#include <tq/MessageBacklog.h>

#include <exception>
#include <utility>

namespace tq {

void MessageBacklog::charge(std::size_t messages) noexcept { count_.fetch_add(messages); }

void MessageBacklog::credit(std::size_t messages) {
    // fetch_sub returns the value before the subtraction; for example, 10 minus 4 leaves 6.
    const std::size_t left = count_.fetch_sub(messages) - messages;
    if (left <= lowMark_ && waiting_.load()) {
        release();
    }
}

void MessageBacklog::whenCaughtUp(std::function<void()> then) {
    {
        qev::MutexLock lock(mutex_);
        waiters_.push_back(std::move(then));
        waiting_.store(true);
    }
    // Runs the callback at once if the queues are already low enough.
    release();
}

void MessageBacklog::release() {
    std::vector<std::function<void()>> due;
    {
        qev::MutexLock lock(mutex_);
        if (count_.load() > lowMark_) {
            return;
        }
        due.swap(waiters_);
        waiting_.store(false);
    }
    // Callbacks run without the lock held, so one can register another waiter without deadlocking.
    for (auto& waiter : due) {
        try {
            waiter();
        } catch (const std::exception& e) {
            TQ_LOG_ERROR(*this) << "An answer waiting for the modules' queues failed: " << e.what();
        } catch (...) {
            TQ_LOG_ERROR(*this) << "An answer waiting for the modules' queues failed";
        }
    }
}

}  // namespace tq
