#pragma once

#include <tq/TimerManagerBase.h>
#include <tq/TimerRequest.h>

#include <ThreadSafety/Mutex.h>

#include <condition_variable>
#include <set>
#include <thread>
#include <unordered_map>

namespace tq {

/// One timer thread for every timer of the process. It sleeps until the earliest request
/// falls due, hands that request's callback to the thread pool and re-arms an interval
/// request; callbacks never run on the timer thread.
///
/// Ids come from the id generator (1..65535, then 1 again); an id whose request is still
/// pending is skipped, so that a stop or restart never reaches another request. When every
/// id of the generator's range is pending, a start throws std::runtime_error.
///
/// Threads: any thread starts, stops, delays and restarts requests; the timer thread runs
/// the cycles. One mutex guards every member but the thread. Lock order: a timer's own
/// mutex, then this mutex, then the pool's (the firing enqueues on the pool while holding
/// this mutex); callbacks run under none of them. An exception in a cycle is caught on the
/// timer thread and the next cycle runs.
class TimerManagerImpl final : public TimerManagerBase {
public:
    /// Starts the timer thread at once.
    explicit TimerManagerImpl(std::shared_ptr<ThreadPoolBase> pool);
    /// Ends the timer thread, also while it waits; pending requests are dropped unfired.
    ~TimerManagerImpl() override;
    TimerManagerImpl(const TimerManagerImpl&) = delete;
    TimerManagerImpl& operator=(const TimerManagerImpl&) = delete;

    bool reset() override;
    void setThreadPool(std::shared_ptr<ThreadPoolBase> pool) override;
    void setTimerIdGenerator(std::unique_ptr<UniqueIdGenerator> generator) override;
    unsigned short startTimer(std::function<void()> callback, std::chrono::milliseconds duration) override;
    unsigned short startIntervalTimer(std::function<void()> callback, bool relaxed,
                                      std::chrono::milliseconds duration) override;
    unsigned short startTimer(std::function<void()> callback, std::chrono::steady_clock::time_point time) override;
    bool stopTimer(unsigned short id) override;
    bool delayTimer(unsigned short id, std::chrono::milliseconds delay) override;
    bool restartTimer(unsigned short id, std::chrono::milliseconds duration) override;

private:
    using Requests = std::multiset<TimerRequest>;

    unsigned short insertRequest(TimerRequest request) QEV_EXCLUDES(mutex_);
    unsigned short takeFreeId() QEV_REQUIRES(mutex_);
    /// Moves a pending request to a new due time, waking the thread when the earliest changes.
    void reschedule(Requests::iterator request, std::chrono::steady_clock::time_point finishingTime)
        QEV_REQUIRES(mutex_);
    void run() QEV_EXCLUDES(mutex_);
    void runTimerCycle() QEV_EXCLUDES(mutex_);
    /// Hands the due request to the pool, with the mutex held (the documented lock order).
    void processNextActiveTimer(unsigned short id) QEV_REQUIRES(mutex_);

    qev::Mutex mutex_;
    bool terminate_ QEV_GUARDED_BY(mutex_) = false;
    Requests requests_ QEV_GUARDED_BY(mutex_);
    /// The pending request of each id in use.
    std::unordered_map<unsigned short, Requests::iterator> byId_ QEV_GUARDED_BY(mutex_);
    std::shared_ptr<ThreadPoolBase> threadPool_ QEV_GUARDED_BY(mutex_);
    std::unique_ptr<UniqueIdGenerator> idGenerator_ QEV_GUARDED_BY(mutex_);
    std::thread timerThread_;
    std::condition_variable wakeUp_;
};

}  // namespace tq
