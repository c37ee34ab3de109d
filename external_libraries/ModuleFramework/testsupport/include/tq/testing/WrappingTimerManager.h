#pragma once

// A timer manager that hands every timer to another one with its callback wrapped, so that a
// test can act around each expiry (mark it in a trace, wait until the module handled what the
// callback queued) while the inner manager keeps the time.

#include <tq/TimerManagerBase.h>

#include <functional>
#include <memory>

namespace tq::testing {

class WrappingTimerManager final : public TimerManagerBase {
public:
    /// Every expiry calls `around` with the timer's callback, which it is to run.
    using Around = std::function<void(const std::function<void()>& callback)>;

    WrappingTimerManager(std::shared_ptr<TimerManagerBase> inner, Around around)
        : inner_(std::move(inner)), around_(std::move(around)) {}

    bool reset() override { return inner_->reset(); }
    void setThreadPool(std::shared_ptr<ThreadPoolBase> pool) override { inner_->setThreadPool(std::move(pool)); }
    void setTimerIdGenerator(std::unique_ptr<UniqueIdGenerator> generator) override {
        inner_->setTimerIdGenerator(std::move(generator));
    }
    unsigned short startTimer(std::function<void()> callback, std::chrono::milliseconds duration) override {
        return inner_->startTimer(wrapped(std::move(callback)), duration);
    }
    unsigned short startIntervalTimer(std::function<void()> callback, bool relaxed,
                                      std::chrono::milliseconds duration) override {
        return inner_->startIntervalTimer(wrapped(std::move(callback)), relaxed, duration);
    }
    unsigned short startTimer(std::function<void()> callback, std::chrono::steady_clock::time_point time) override {
        return inner_->startTimer(wrapped(std::move(callback)), time);
    }
    bool stopTimer(unsigned short id) override { return inner_->stopTimer(id); }
    bool delayTimer(unsigned short id, std::chrono::milliseconds delay) override {
        return inner_->delayTimer(id, delay);
    }
    bool restartTimer(unsigned short id, std::chrono::milliseconds duration) override {
        return inner_->restartTimer(id, duration);
    }

private:
    std::function<void()> wrapped(std::function<void()> callback) {
        return [callback = std::move(callback), around = around_] { around(callback); };
    }

    std::shared_ptr<TimerManagerBase> inner_;
    Around around_;
};

}  // namespace tq::testing
