/*
 * Hands each callback to the timer manager with a delay or a deadline; without a manager the
 * callback is dropped and never runs.
 */
#include <tq/StartAndForgetTimer.h>

namespace tq {

void StartAndForgetTimer::start(std::chrono::milliseconds duration, std::function<void()> callback) {
    if (manager_) {
        manager_->startTimer(std::move(callback), duration);
    }
}

void StartAndForgetTimer::start(std::chrono::steady_clock::time_point time, std::function<void()> callback) {
    if (manager_) {
        manager_->startTimer(std::move(callback), time);
    }
}

}  // namespace tq
