#pragma once

#include <tq/TimerCommon.h>

#include <functional>

namespace tq {

/// A timer whose callback receives the timer's id. Threads and lifetime: see TimerCommon.
class Timer final : public TimerCommon {
public:
    using Callback = std::function<void(unsigned int)>;

    /// Id 0, one-shot, no manager, no callback.
    Timer();
    Timer(unsigned int id, bool interval);
    Timer(unsigned int id, Callback callback, bool interval);
    Timer(std::shared_ptr<TimerManagerBase> manager, bool interval);
    Timer(std::shared_ptr<TimerManagerBase> manager, unsigned int id, bool interval);
    Timer(std::shared_ptr<TimerManagerBase> manager, unsigned int id, Callback callback, bool interval);
    ~Timer() override;

    /// Set it before the first start: an empty callback throws std::bad_function_call on the
    /// pool worker, which drops it.
    void setTimerCallback(Callback callback);
    /// A one-shot timer becomes idle, then the callback runs with the id.
    void fireCallback() override;

private:
    Callback callback_ QEV_GUARDED_BY(mutex());
};

}  // namespace tq
