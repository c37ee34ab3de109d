#pragma once

#include <tq/TimerManagerBase.h>

#include <chrono>
#include <functional>
#include <memory>

namespace tq {

/// Starts one-shot callbacks on the timer manager and keeps no track of them: a started
/// callback cannot be stopped. A callback that refers to its owner captures a weak
/// reference, so that an expiry after the owner is gone does nothing.
///
/// Threads: `start` may be called from any thread once the manager is set; set the manager
/// before the timer is shared.
class StartAndForgetTimer final {
public:
    StartAndForgetTimer() = default;
    explicit StartAndForgetTimer(std::shared_ptr<TimerManagerBase> manager) : manager_(std::move(manager)) {}

    void setTimerManager(std::shared_ptr<TimerManagerBase> manager) { manager_ = std::move(manager); }
    /// Without a manager the callback is dropped.
    void start(std::chrono::milliseconds duration, std::function<void()> callback);
    void start(std::chrono::steady_clock::time_point time, std::function<void()> callback);

private:
    std::shared_ptr<TimerManagerBase> manager_;
};

}  // namespace tq
