#pragma once

#include <tq/TimerManagerBase.h>

#include <ThreadSafety/Mutex.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace tq::testing {

/// A timer manager on a manual clock, for tests: nothing fires until the test advances the
/// clock; then the due callbacks run on the advancing thread, in due order, and requests due
/// at the same instant in the order they were started. A 30000 ms scenario is one call.
///
/// The clock is its own: time points given to `startTimer` are taken from `now()`. Ids are
/// handed out like the real manager's (1..65535, skipping pending ones). The thread pool is
/// kept but not used. As on a pool worker, an exception escaping a callback is dropped. An
/// interval request needs a period above 0 (std::invalid_argument otherwise).
///
/// Threads: any thread starts, stops, delays and restarts requests while one test thread
/// advances. One mutex guards the clock and the requests; callbacks run without it, so they
/// may start, stop and restart timers, and what falls due within the step fires in it.
class ManualTimerManager final : public TimerManagerBase {
public:
    using Clock = std::chrono::steady_clock;

    ManualTimerManager();

    bool reset() override;
    void setThreadPool(std::shared_ptr<ThreadPoolBase> pool) override;
    void setTimerIdGenerator(std::unique_ptr<UniqueIdGenerator> generator) override;
    unsigned short startTimer(std::function<void()> callback, std::chrono::milliseconds duration) override;
    unsigned short startIntervalTimer(std::function<void()> callback, bool relaxed,
                                      std::chrono::milliseconds duration) override;
    unsigned short startTimer(std::function<void()> callback, Clock::time_point time) override;
    bool stopTimer(unsigned short id) override;
    bool delayTimer(unsigned short id, std::chrono::milliseconds delay) override;
    bool restartTimer(unsigned short id, std::chrono::milliseconds duration) override;

    /// Moves the clock forward, firing every request due up to the new time.
    void advance(std::chrono::milliseconds duration);
    Clock::time_point now() const;
    std::size_t pendingCount() const;

private:
    struct Request {
        unsigned short id;
        bool interval;
        std::chrono::milliseconds period;
        Clock::time_point due;
        std::uint64_t order;  // when it was started: breaks ties of equal due times
        std::function<void()> callback;
    };

    unsigned short add(std::function<void()> callback, bool interval, std::chrono::milliseconds period,
                       Clock::time_point due) QEV_REQUIRES(mutex_);
    std::vector<Request>::iterator find(unsigned short id) QEV_REQUIRES(mutex_);

    mutable qev::Mutex mutex_;
    Clock::time_point now_ QEV_GUARDED_BY(mutex_);
    std::uint64_t started_ QEV_GUARDED_BY(mutex_) = 0;
    std::vector<Request> requests_ QEV_GUARDED_BY(mutex_);
    std::unique_ptr<UniqueIdGenerator> ids_ QEV_GUARDED_BY(mutex_);
    std::shared_ptr<ThreadPoolBase> pool_ QEV_GUARDED_BY(mutex_);
};

}  // namespace tq::testing
