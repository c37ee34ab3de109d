/*
 * Holds a timer's settings and its request at a TimerManagerBase, and keeps a manager callback
 * from reaching a destroyed timer. start hands the manager a callback that holds the Link only
 * weakly. When that callback fires, it reads the timer pointer under the Link's mutex, counts
 * itself in `firing`, and calls fireCallback with no lock held. detach clears the pointer and
 * waits until no other thread is firing, so once it returns no callback can enter the timer.
 * mutex_ guards the settings and running_, and duration, interval and relaxed are read only by
 * start, so changing them takes effect at the next start.
 */
#include <tq/TimerCommon.h>

#include <condition_variable>
#include <stdexcept>

namespace tq {

/// What a request's callback holds of its timer (weakly). `firing` counts the callbacks
/// between their entry and their return; the link's mutex is never held while calling out.
struct TimerCommon::Link {
    qev::Mutex mutex;
    std::condition_variable idle;
    TimerCommon* timer QEV_GUARDED_BY(mutex) = nullptr;
    unsigned int firing QEV_GUARDED_BY(mutex) = 0;
};

namespace {
// The link whose callback the current thread is running, so that a timer destroyed from
// its own callback does not wait for itself.
thread_local const void* firingLink = nullptr;
}  // namespace

TimerCommon::TimerCommon(unsigned int id, bool interval) : TimerCommon(nullptr, id, interval) {}

TimerCommon::TimerCommon(std::shared_ptr<TimerManagerBase> manager, bool interval)
    : TimerCommon(std::move(manager), 0, interval) {}

TimerCommon::TimerCommon(std::shared_ptr<TimerManagerBase> manager, unsigned int id, bool interval)
    : manager_(std::move(manager)), interval_(interval), id_(id), link_(std::make_shared<Link>()) {
    // Callbacks hold the link only weakly, so once link_ is gone and no callback has locked it,
    // their lock() fails and they return without touching the timer.
    link_->timer = this;
}

TimerCommon::~TimerCommon() {
    // detach comes first, so no callback on another thread is inside fireCallback while the
    // manager's request is stopped. An expired one-shot has running_ false and is not stopped at
    // the manager.
    detach();
    qev::MutexLock lock(mutex_);
    if (running_ && manager_) {
        manager_->stopTimer(managerTimerId_);
    }
    running_ = false;
    manager_.reset();
}

void TimerCommon::detach() {
    Link& link = *link_;
    qev::MutexLock lock(link.mutex);
    link.timer = nullptr;
    // The timer may be destroyed from its own callback on this thread, and waiting for that firing
    // would deadlock, so it may remain: with firing 1 from this thread, own is 1 and the wait
    // returns at once.
    const unsigned int own = firingLink == &link ? 1 : 0;
    lock.wait(link.idle, [&]() QEV_REQUIRES(link.mutex) { return link.firing <= own; });
}

std::function<void()> TimerCommon::makeRequestCallback() const {
    // Only a weak_ptr is captured, so a request left at the manager neither keeps the link alive
    // nor reaches the timer after detach.
    return [weak = std::weak_ptr<Link>(link_)] {
        const std::shared_ptr<Link> link = weak.lock();
        if (!link) {
            return;
        }
        TimerCommon* timer;
        {
            qev::MutexLock lock(link->mutex);
            timer = link->timer;
            if (timer == nullptr) {
                return;
            }
            // The null check and the count happen under the same mutex detach uses, so either
            // detach sees this firing and waits for it, or this callback sees nullptr and returns.
            ++link->firing;
        }
        // Leave uncounts the firing and wakes detach even if fireCallback throws. It restores the
        // previous firingLink rather than clearing it, so a firing run inside another on the same
        // thread gives the outer one back.
        struct Leave {
            Link& link;
            const void* outer;
            ~Leave() {
                firingLink = outer;
                qev::MutexLock lock(link.mutex);
                --link.firing;
                link.idle.notify_all();
            }
        } leave{*link, firingLink};
        firingLink = link.get();
        // No link lock is held here, so the callback may stop, restart or destroy its own timer.
        timer->fireCallback();
    };
}

void TimerCommon::start() {
    qev::MutexLock lock(mutex_);
    if (running_) {
        return;
    }
    if (!manager_) {
        throw std::runtime_error("TimerManager not set");
    }
    // The returned manager id is kept for stop, addDelay and the destructor. An interval timer
    // stays running_ until stop, and a one-shot stays running_ until expireLocked clears it.
    managerTimerId_ = interval_ ? manager_->startIntervalTimer(makeRequestCallback(), relaxed_, duration_)
                                : manager_->startTimer(makeRequestCallback(), duration_);
    running_ = true;
}

void TimerCommon::stop() {
    qev::MutexLock lock(mutex_);
    if (!running_) {
        return;
    }
    running_ = false;
    if (manager_) {
        manager_->stopTimer(managerTimerId_);
    }
}

void TimerCommon::retrigger() {
    // These are two separately locked steps, so another thread may act between them. A running
    // timer gets a new manager id, and its duration counts from now.
    stop();
    start();
}

void TimerCommon::addDelay(std::chrono::milliseconds delay) {
    qev::MutexLock lock(mutex_);
    // This has no effect on a stopped or expired timer. The manager adds the delay to the current
    // due time, not to now.
    if (running_ && manager_) {
        manager_->delayTimer(managerTimerId_, delay);
    }
}

bool TimerCommon::isActive() const {
    qev::MutexLock lock(mutex_);
    return running_;
}

unsigned int TimerCommon::getId() const {
    qev::MutexLock lock(mutex_);
    return id_;
}

void TimerCommon::setId(unsigned int id) {
    qev::MutexLock lock(mutex_);
    id_ = id;
}

std::chrono::milliseconds TimerCommon::getDuration() const {
    qev::MutexLock lock(mutex_);
    return duration_;
}

void TimerCommon::setDuration(unsigned int milliseconds) { setDuration(std::chrono::milliseconds(milliseconds)); }

void TimerCommon::setDuration(std::chrono::milliseconds duration) {
    qev::MutexLock lock(mutex_);
    duration_ = duration;
}

void TimerCommon::setIntervalTimer(bool interval, bool relaxed) {
    qev::MutexLock lock(mutex_);
    interval_ = interval;
    relaxed_ = relaxed;
}

bool TimerCommon::isIntervalTimer() const {
    qev::MutexLock lock(mutex_);
    return interval_;
}

bool TimerCommon::hasRelaxedInterval() const {
    qev::MutexLock lock(mutex_);
    return relaxed_;
}

void TimerCommon::setTimerManager(std::shared_ptr<TimerManagerBase> manager) {
    qev::MutexLock lock(mutex_);
    manager_ = std::move(manager);
}

// The caller must hold mutex_, as Timer::fireCallback does. A fired one-shot counts as stopped, so
// isActive turns false and a later start schedules it again, while an interval timer stays
// running.
unsigned int TimerCommon::expireLocked() {
    if (!interval_) {
        running_ = false;
    }
    return id_;
}

}  // namespace tq
