#pragma once

#include <tq/TimerManagerBase.h>

#include <ThreadSafety/Mutex.h>

#include <chrono>
#include <memory>

namespace tq {

/// A reusable timer on the timer manager: an owner's id, a duration, one-shot or interval
/// mode and a running flag. Each `start` creates one request at the manager; when it falls
/// due a pool worker calls `fireCallback`.
///
/// Threads: the owner's threads start, stop and configure the timer; pool workers call
/// `fireCallback`. The timer's mutex guards every member and the members derived classes mark
/// `QEV_GUARDED_BY(mutex())`; `start`, `stop`, `addDelay` and the destructor call the manager
/// while holding it (lock order: this mutex, then the manager's, then the pool's; the manager
/// never waits for a callback, and callbacks take this mutex without the manager's).
/// `fireCallback` takes it only briefly and calls the callback without it.
///
/// Lifetime: the request's callback reaches the timer through a weak link. Once `detach`
/// has run (the destructor begins with it), an expiry that is still queued on the pool does
/// nothing, and one that is running on another thread has returned. A callback that is
/// already queued still runs after `stop` returned; owners check, in the work it triggers,
/// whether the timer is still wanted. Do not destroy a timer while holding a lock that its
/// callback takes.
class TimerCommon {
public:
    TimerCommon(unsigned int id, bool interval);
    TimerCommon(std::shared_ptr<TimerManagerBase> manager, bool interval);
    TimerCommon(std::shared_ptr<TimerManagerBase> manager, unsigned int id, bool interval);
    /// Detaches, then stops a running request at the manager.
    QEV_CALLS_OUT_UNDER_LOCK virtual ~TimerCommon();
    TimerCommon(const TimerCommon&) = delete;
    TimerCommon& operator=(const TimerCommon&) = delete;

    /// Called on a pool worker when the timer's request falls due.
    virtual void fireCallback() = 0;

    /// Starts a request for the duration; a running timer is left as it is. Throws
    /// std::runtime_error("TimerManager not set") without a manager.
    QEV_CALLS_OUT_UNDER_LOCK void start();
    /// Stops the running request; nothing when idle.
    QEV_CALLS_OUT_UNDER_LOCK void stop();
    /// Stop, then start: the full duration runs again from now.
    void retrigger();
    /// The running request falls due `delay` later; the duration is unchanged. Nothing when idle.
    QEV_CALLS_OUT_UNDER_LOCK void addDelay(std::chrono::milliseconds delay);
    bool isActive() const;

    unsigned int getId() const;
    void setId(unsigned int id);
    std::chrono::milliseconds getDuration() const;
    /// Applies from the next start.
    void setDuration(unsigned int milliseconds);
    void setDuration(std::chrono::milliseconds duration);
    /// Applies from the next start.
    void setIntervalTimer(bool interval, bool relaxed);
    bool isIntervalTimer() const;
    bool hasRelaxedInterval() const;
    void setTimerManager(std::shared_ptr<TimerManagerBase> manager);

    /// Cuts the link from the manager's callbacks to this timer for good and waits for a
    /// callback of it that runs on another thread. Derived classes call it first in their
    /// destructor, before the members their `fireCallback` uses are gone; a class that owns
    /// a timer whose callback uses the owner's members may call it first in its own.
    void detach();

protected:
    qev::Mutex& mutex() const QEV_RETURN_CAPABILITY(mutex_) { return mutex_; }
    /// With the mutex held, when the request fired: a one-shot timer becomes idle. Returns the id.
    unsigned int expireLocked() QEV_REQUIRES(mutex_);

private:
    struct Link;

    std::function<void()> makeRequestCallback() const;

    mutable qev::Mutex mutex_;
    std::shared_ptr<TimerManagerBase> manager_ QEV_GUARDED_BY(mutex_);
    bool interval_ QEV_GUARDED_BY(mutex_);
    bool relaxed_ QEV_GUARDED_BY(mutex_) = false;
    unsigned int id_ QEV_GUARDED_BY(mutex_);
    unsigned short managerTimerId_ QEV_GUARDED_BY(mutex_) = 0;
    bool running_ QEV_GUARDED_BY(mutex_) = false;
    std::chrono::milliseconds duration_ QEV_GUARDED_BY(mutex_){0};
    std::shared_ptr<Link> link_;
};

}  // namespace tq
