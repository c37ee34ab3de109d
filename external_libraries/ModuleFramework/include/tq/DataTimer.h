#pragma once

#include <tq/TimerCommon.h>

#include <functional>

namespace tq {

/// A timer that stores a value of type T and passes the id and a copy of the value to its
/// callback. The value is guarded by the timer's mutex. Threads and lifetime: see TimerCommon.
template <typename T>
class DataTimer final : public TimerCommon {
public:
    using Callback = std::function<void(unsigned int, T)>;

    /// Data T{} (zero), no callback.
    DataTimer(unsigned int id, bool interval) : TimerCommon(id, interval) {}
    DataTimer(std::shared_ptr<TimerManagerBase> manager, bool interval) : TimerCommon(std::move(manager), interval) {}
    DataTimer(std::shared_ptr<TimerManagerBase> manager, unsigned int id, bool interval)
        : TimerCommon(std::move(manager), id, interval) {}
    ~DataTimer() override { detach(); }

    void setData(T data);
    /// Set it before the first start (see Timer::setTimerCallback).
    void setTimerCallback(Callback callback);
    /// Copies the value and makes a one-shot timer idle under the mutex, then calls the
    /// callback without it.
    void fireCallback() override;

private:
    T data_ QEV_GUARDED_BY(this->mutex()){};
    Callback callback_ QEV_GUARDED_BY(this->mutex());
};

}  // namespace tq

#include <tq/impl/DataTimer.inl>
