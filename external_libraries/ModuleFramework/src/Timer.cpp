/*
 * Timer adds a user callback to TimerCommon's scheduling. Every constructor delegates to the full
 * one, so the manager may be null and the callback empty until they are set. When a request fires,
 * fireCallback marks a one-shot timer as expired and copies the callback under the shared mutex.
 * It then calls the copy with the timer's id, with no lock held.
 */
#include <tq/Timer.h>

namespace tq {

Timer::Timer() : Timer(nullptr, 0, Callback(), false) {}

Timer::Timer(unsigned int id, bool interval) : Timer(nullptr, id, Callback(), interval) {}

Timer::Timer(unsigned int id, Callback callback, bool interval) : Timer(nullptr, id, std::move(callback), interval) {}

Timer::Timer(std::shared_ptr<TimerManagerBase> manager, bool interval)
    : Timer(std::move(manager), 0, Callback(), interval) {}

Timer::Timer(std::shared_ptr<TimerManagerBase> manager, unsigned int id, bool interval)
    : Timer(std::move(manager), id, Callback(), interval) {}

Timer::Timer(std::shared_ptr<TimerManagerBase> manager, unsigned int id, Callback callback, bool interval)
    : TimerCommon(std::move(manager), id, interval), callback_(std::move(callback)) {}

// Detaching here, before callback_ is destroyed, waits for any fireCallback still running on
// another thread, so none can read a half-destroyed Timer.
Timer::~Timer() { detach(); }

void Timer::setTimerCallback(Callback callback) {
    qev::MutexLock lock(mutex());
    callback_ = std::move(callback);
}

void Timer::fireCallback() {
    Callback callback;
    unsigned int id;
    {
        qev::MutexLock lock(mutex());
        id = expireLocked();
        callback = callback_;  // a copy: the callback may destroy this timer
    }
    callback(id);
}

}  // namespace tq
