/*
 * Runs timer requests on a clock that only `advance` moves. Each start call stores a request,
 * keyed by a free id and stamped with a start counter. `advance` repeatedly picks the earliest
 * request, breaking ties by that counter, moves `now_` to it and runs its callback with the mutex
 * released. After each callback it locks again and searches from scratch. One-shot requests are
 * erased before they run, and interval requests are pushed one period on.
 */
#include <tq/testing/ManualTimerManager.h>

#include <algorithm>
#include <stdexcept>

namespace tq::testing {

// The default generator yields ids 1 to 0xFFFF; `setTimerIdGenerator` may replace it.
ManualTimerManager::ManualTimerManager() : ids_(std::make_unique<UniqueIdGenerator>(1, 0xFFFF)) {}

bool ManualTimerManager::reset() {
    // `dropped` is declared before the lock, so the dropped callbacks and their captures are
    // destroyed after the mutex is released.
    std::vector<Request> dropped;
    qev::MutexLock lock(mutex_);
    dropped.swap(requests_);
    return true;
}

void ManualTimerManager::setThreadPool(std::shared_ptr<ThreadPoolBase> pool) {
    qev::MutexLock lock(mutex_);
    pool_ = std::move(pool);
}

void ManualTimerManager::setTimerIdGenerator(std::unique_ptr<UniqueIdGenerator> generator) {
    qev::MutexLock lock(mutex_);
    ids_ = std::move(generator);
}

unsigned short ManualTimerManager::startTimer(std::function<void()> callback, std::chrono::milliseconds duration) {
    qev::MutexLock lock(mutex_);
    return add(std::move(callback), false, duration, now_ + duration);
}

unsigned short ManualTimerManager::startIntervalTimer(std::function<void()> callback, bool /*relaxed*/,
                                                      std::chrono::milliseconds duration) {
    // On a manual clock every request fires exactly at its due time, so both modes agree.
    if (duration.count() <= 0) {
        throw std::invalid_argument("an interval of 0 ms never lets the manual clock advance");
    }
    qev::MutexLock lock(mutex_);
    return add(std::move(callback), true, duration, now_ + duration);
}

unsigned short ManualTimerManager::startTimer(std::function<void()> callback, Clock::time_point time) {
    qev::MutexLock lock(mutex_);
    // An absolute time earlier than `now_` fires on the next `advance`, and the clock does not go
    // back.
    return add(std::move(callback), false, std::chrono::milliseconds(0), time);
}

unsigned short ManualTimerManager::add(std::function<void()> callback, bool interval, std::chrono::milliseconds period,
                                       Clock::time_point due) {
    // Every one of the 65536 possible ids may be tried. Ids still held by pending requests are
    // skipped, and `std::runtime_error` follows when all are taken.
    for (unsigned int attempt = 0; attempt < 0x10000; ++attempt) {
        const auto id = static_cast<unsigned short>(ids_->createUniqueId() & 0xFFFFu);
        if (find(id) == requests_.end()) {
            requests_.push_back(Request{id, interval, period, due, started_++, std::move(callback)});
            return id;
        }
    }
    throw std::runtime_error("No free timer id");
}

std::vector<ManualTimerManager::Request>::iterator ManualTimerManager::find(unsigned short id) {
    return std::find_if(requests_.begin(), requests_.end(), [id](const Request& r) { return r.id == id; });
}

bool ManualTimerManager::stopTimer(unsigned short id) {
    // Declared before the lock, so the stopped callback is destroyed with the mutex released.
    std::function<void()> dropped;
    qev::MutexLock lock(mutex_);
    const auto request = find(id);
    if (request == requests_.end()) {
        return false;
    }
    dropped = std::move(request->callback);
    requests_.erase(request);
    return true;
}

bool ManualTimerManager::delayTimer(unsigned short id, std::chrono::milliseconds delay) {
    qev::MutexLock lock(mutex_);
    const auto request = find(id);
    if (request == requests_.end()) {
        return false;
    }
    // Keeps `order`, so a delayed request keeps its rank among others of the same due time.
    request->due += delay;
    return true;
}

bool ManualTimerManager::restartTimer(unsigned short id, std::chrono::milliseconds duration) {
    qev::MutexLock lock(mutex_);
    const auto request = find(id);
    if (request == requests_.end()) {
        return false;
    }
    request->due = now_ + duration;
    // A fresh `order` ranks the restarted request after those started earlier that fall due at the
    // same instant.
    request->order = started_++;
    return true;
}

void ManualTimerManager::advance(std::chrono::milliseconds duration) {
    qev::MutexLock lock(mutex_);
    // Example: an interval of 100 ms and `advance(250ms)` fire at 100 and 200. `now_` ends at 250
    // and the next due is 300.
    const Clock::time_point target = now_ + duration;
    for (;;) {
        const auto next = std::min_element(requests_.begin(), requests_.end(), [](const Request& a, const Request& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (next == requests_.end() || next->due > target) {
            now_ = std::max(now_, target);
            return;
        }
        now_ = std::max(now_, next->due);
        std::function<void()> callback;
        if (next->interval) {
            // The request keeps its callback, so an interval callback is copied rather than moved.
            callback = next->callback;
            next->due += next->period;
        } else {
            callback = std::move(next->callback);
            requests_.erase(next);
        }
        // Callbacks may start or stop requests, which can invalidate `next`, so the loop searches
        // again after relocking.
        lock.unlock();
        try {
            callback();
        } catch (...) {
            // A pool worker drops a throwing task too.
        }
        callback = nullptr;  // its captures go without the lock
        lock.lock();
    }
}

ManualTimerManager::Clock::time_point ManualTimerManager::now() const {
    qev::MutexLock lock(mutex_);
    return now_;
}

std::size_t ManualTimerManager::pendingCount() const {
    qev::MutexLock lock(mutex_);
    return requests_.size();
}

}  // namespace tq::testing
