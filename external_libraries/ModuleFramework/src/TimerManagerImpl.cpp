/*
 * Runs every timer request on one dedicated thread and hands due callbacks to a thread pool.
 * Requests sit in requests_ with the earliest at begin(), and byId_ maps each 16-bit id to its
 * position so that stop, delay and restart can find it. Both containers are guarded by mutex_ and
 * always change together. Callers that change the earliest request notify wakeUp_, and each cycle
 * of the timer thread waits until the earliest request falls due or changes. It then reschedules
 * that request (interval) or removes it (one-shot) before enqueuing its callback.
 */
#include <tq/TimerManagerImpl.h>

#include <stdexcept>

namespace tq {

using Clock = std::chrono::steady_clock;

namespace {
// There is one attempt per 16-bit value, so a generator cycling through its range offers every id
// before takeFreeId gives up.
constexpr unsigned int kIdCount = 0x10000;  // every 16-bit value
}

TimerManagerImpl::TimerManagerImpl(std::shared_ptr<ThreadPoolBase> pool)
    : threadPool_(std::move(pool)), idGenerator_(std::make_unique<UniqueIdGenerator>(1, 0xFFFF)) {
    // The thread is started in the body, after the initializer list, so every member that run
    // reads is already built.
    timerThread_ = std::thread([this] { run(); });
}

TimerManagerImpl::~TimerManagerImpl() {
    {
        qev::MutexLock lock(mutex_);
        // Setting the flag under the mutex means the timer thread cannot miss it between checking
        // its wait predicate and sleeping.
        terminate_ = true;
    }
    wakeUp_.notify_all();
    timerThread_.join();
}

bool TimerManagerImpl::reset() {
    Requests dropped;
    {
        qev::MutexLock lock(mutex_);
        // Both containers are emptied in the same locked section, because byId_ holds positions
        // inside requests_.
        dropped.swap(requests_);
        byId_.clear();
    }
    // Wakes the timer thread so it stops waiting for a request that no longer exists.
    wakeUp_.notify_all();
    // The callbacks' captures are released outside the lock: their destructors may take locks.
    return true;
}

void TimerManagerImpl::setThreadPool(std::shared_ptr<ThreadPoolBase> pool) {
    qev::MutexLock lock(mutex_);
    threadPool_ = std::move(pool);
}

void TimerManagerImpl::setTimerIdGenerator(std::unique_ptr<UniqueIdGenerator> generator) {
    qev::MutexLock lock(mutex_);
    idGenerator_ = std::move(generator);
}

unsigned short TimerManagerImpl::startTimer(std::function<void()> callback, std::chrono::milliseconds duration) {
    TimerRequest request;
    request.duration = duration;
    // The due time is fixed from now. duration is also stored, because an interval request repeats
    // with it.
    request.finishingTime = Clock::now() + duration;
    request.callback = std::move(callback);
    return insertRequest(std::move(request));
}

unsigned short TimerManagerImpl::startIntervalTimer(std::function<void()> callback, bool relaxed,
                                                    std::chrono::milliseconds duration) {
    TimerRequest request;
    request.interval = true;
    request.relaxed = relaxed;
    request.duration = duration;
    request.finishingTime = Clock::now() + duration;
    request.callback = std::move(callback);
    return insertRequest(std::move(request));
}

unsigned short TimerManagerImpl::startTimer(std::function<void()> callback, Clock::time_point time) {
    TimerRequest request;
    // The duration is derived from the time point, truncated to milliseconds, and is negative for
    // a past time. A one-shot request uses only finishingTime.
    request.duration = std::chrono::duration_cast<std::chrono::milliseconds>(time - Clock::now());
    request.finishingTime = time;
    request.callback = std::move(callback);
    return insertRequest(std::move(request));
}

unsigned short TimerManagerImpl::insertRequest(TimerRequest request) {
    qev::MutexLock lock(mutex_);
    // The timer thread runs only once the mutex is released: waking it first is enough.
    if (requests_.empty() || !(requests_.begin()->finishingTime < request.finishingTime)) {
        wakeUp_.notify_one();
    }
    // If takeFreeId throws, nothing is inserted, and a notify already sent only makes the thread
    // check again.
    request.id = takeFreeId();
    const unsigned short id = request.id;
    // byId_ keeps the position returned by insert, which stopTimer and reschedule later extract
    // by.
    byId_.emplace(id, requests_.insert(std::move(request)));
    return id;
}

unsigned short TimerManagerImpl::takeFreeId() {
    for (unsigned int attempt = 0; attempt < kIdCount; ++attempt) {
        // Ids still held by a queued request are skipped, so after wrapping, a long-lived interval
        // timer's id is not handed out twice.
        const auto id = static_cast<unsigned short>(idGenerator_->createUniqueId() & 0xFFFFu);
        if (byId_.find(id) == byId_.end()) {
            return id;
        }
    }
    // This is reached only when every attempt hit an id that is in use.
    throw std::runtime_error("No free timer id");
}

bool TimerManagerImpl::stopTimer(unsigned short id) {
    qev::MutexLock lock(mutex_);
    const auto found = byId_.find(id);
    if (found == byId_.end()) {
        return false;
    }
    // Only removing the earliest request changes what the timer thread waits for, so only then is
    // it woken.
    const bool wasEarliest = found->second == requests_.begin();
    auto node = requests_.extract(found->second);
    byId_.erase(found);
    lock.unlock();
    if (wasEarliest) {
        wakeUp_.notify_one();
    }
    return true;  // the node's callback is released here, outside the lock
}

bool TimerManagerImpl::delayTimer(unsigned short id, std::chrono::milliseconds delay) {
    qev::MutexLock lock(mutex_);
    const auto found = byId_.find(id);
    if (found == byId_.end()) {
        return false;
    }
    // The delay adds to the current due time: two delays of 10 ms move a request due at now+100 to
    // now+120.
    reschedule(found->second, found->second->finishingTime + delay);
    return true;
}

bool TimerManagerImpl::restartTimer(unsigned short id, std::chrono::milliseconds duration) {
    // now is read before locking, so time spent waiting for the mutex is not added to the
    // duration.
    const Clock::time_point now = Clock::now();
    qev::MutexLock lock(mutex_);
    const auto found = byId_.find(id);
    if (found == byId_.end()) {
        return false;
    }
    reschedule(found->second, now + duration);
    return true;
}

void TimerManagerImpl::reschedule(Requests::iterator request, Clock::time_point finishingTime) {
    const bool wasEarliest = request == requests_.begin();
    // The due time orders the container, so it is changed only on a node taken out of it.
    // Reinserting the node keeps the same id, duration and callback.
    auto node = requests_.extract(request);
    node.value().finishingTime = finishingTime;
    const auto moved = requests_.insert(std::move(node));
    // insert may place the node elsewhere, so byId_ is pointed at its new position.
    byId_[moved->id] = moved;
    // The thread's deadline changes if the request was the earliest or has become it, so either
    // case wakes it.
    if (wasEarliest || moved == requests_.begin()) {
        wakeUp_.notify_one();
    }
}

void TimerManagerImpl::run() {
    // terminate_ is read under the mutex, but each cycle runs with it released, since
    // runTimerCycle takes the mutex itself.
    qev::MutexLock lock(mutex_);
    while (!terminate_) {
        lock.unlock();
        try {
            runTimerCycle();
        } catch (...) {
            // A failed cycle must not end the one timer thread of the process.
        }
        lock.lock();
    }
}

void TimerManagerImpl::runTimerCycle() {
    qev::MutexLock lock(mutex_);
    if (terminate_) {
        return;
    }
    // Sleeps with no deadline while nothing is queued. insertRequest, reset and the destructor
    // wake it.
    lock.wait(wakeUp_, [this]() QEV_REQUIRES(mutex_) { return terminate_ || !requests_.empty(); });
    if (terminate_) {
        return;
    }
    // The thread remembers which request and due time it waits for. A stop, delay or earlier
    // insert ends the wait early, and the loop then picks up the new earliest request.
    unsigned short id = requests_.begin()->id;
    Clock::time_point due = requests_.begin()->finishingTime;
    while (Clock::now() < due) {
        // Until the request falls due, or the earliest request is another or moved.
        lock.waitUntil(wakeUp_, due, [&]() QEV_REQUIRES(mutex_) {
            return terminate_ || requests_.empty() || requests_.begin()->id != id ||
                   requests_.begin()->finishingTime != due;
        });
        if (terminate_) {
            return;
        }
        if (requests_.empty()) {
            // Everything was removed, and processNextActiveTimer then finds the queue empty and
            // returns.
            break;
        }
        id = requests_.begin()->id;
        due = requests_.begin()->finishingTime;
    }
    // The lock from the wait is still held, so the earliest request cannot change between the
    // check and its processing.
    processNextActiveTimer(id);
}

// Calls out to the pool under the mutex on purpose: the pool's enqueue takes only the pool's
// own mutex, which is always the last lock taken, and runs no task itself.
QEV_CALLS_OUT_UNDER_LOCK
void TimerManagerImpl::processNextActiveTimer(unsigned short id) {
    if (requests_.empty() || requests_.begin()->id != id) {
        return;
    }
    // The bookkeeping is complete before the pool is called, so that a throwing enqueue
    // cannot leave the request due for ever.
    std::function<void()> task;
    if (requests_.begin()->interval) {
        // The callback is copied, not moved, because the request keeps it for its next repeat.
        task = requests_.begin()->callback;
        // A relaxed interval counts from when the request is handled, so lateness pushes later
        // runs back, while a strict one keeps its cadence. Due at 100 ms, handled at 107, duration
        // 50: relaxed gives 157 and strict gives 150.
        const Clock::time_point from = requests_.begin()->relaxed ? Clock::now() : requests_.begin()->finishingTime;
        auto node = requests_.extract(requests_.begin());
        node.value().finishingTime = from + node.value().duration;
        byId_[id] = requests_.insert(std::move(node));
    } else {
        auto node = requests_.extract(requests_.begin());
        byId_.erase(id);
        // The one-shot request is gone, so its callback can be moved into the task.
        task = std::move(node.value().callback);
    }
    // With no pool set, the request is still rescheduled or removed, but its callback is not run.
    if (threadPool_) {
        threadPool_->enqueue(std::move(task));  // a stopped pool drops it
    }
}

// The timer thread starts inside this call.
std::unique_ptr<TimerManagerBase> createTimerManager(std::shared_ptr<ThreadPoolBase> pool) {
    return std::make_unique<TimerManagerImpl>(std::move(pool));
}

}  // namespace tq
