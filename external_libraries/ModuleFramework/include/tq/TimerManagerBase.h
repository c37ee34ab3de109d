#pragma once

#include <tq/ThreadPoolBase.h>
#include <tq/Uuid.h>

#include <chrono>
#include <functional>
#include <memory>

namespace tq {

/// Runs timer requests and hands each due callback to a thread pool. A request is named by
/// the 16-bit id its start returns; the ids of pending requests are distinct.
///
/// A callback runs after its request was stopped when it had already fallen due. A callback
/// that refers to its owner therefore captures a weak reference (std::weak_ptr) and does
/// nothing when the owner is gone; the framework's timer classes do this for themselves.
class TimerManagerBase {
public:
    virtual ~TimerManagerBase() = default;
    /// Removes every pending request; always true.
    virtual bool reset() = 0;
    virtual void setThreadPool(std::shared_ptr<ThreadPoolBase> pool) = 0;
    virtual void setTimerIdGenerator(std::unique_ptr<UniqueIdGenerator> generator) = 0;
    /// A one-shot request due `duration` from now.
    virtual unsigned short startTimer(std::function<void()> callback, std::chrono::milliseconds duration) = 0;
    /// A request due every `duration` from now; callers give a period above 0.
    virtual unsigned short startIntervalTimer(std::function<void()> callback, bool relaxed,
                                              std::chrono::milliseconds duration) = 0;
    /// A one-shot request due at `time`.
    virtual unsigned short startTimer(std::function<void()> callback, std::chrono::steady_clock::time_point time) = 0;
    /// False when no request has this id.
    virtual bool stopTimer(unsigned short id) = 0;
    /// Moves the request's next due time later by `delay`; false when no request has this id.
    virtual bool delayTimer(unsigned short id, std::chrono::milliseconds delay) = 0;
    /// Makes the request due `duration` from now; false when no request has this id.
    virtual bool restartTimer(unsigned short id, std::chrono::milliseconds duration) = 0;
};

/// The timer manager of the process (TimerManagerImpl); its timer thread runs at once.
std::unique_ptr<TimerManagerBase> createTimerManager(std::shared_ptr<ThreadPoolBase> pool);

}  // namespace tq
