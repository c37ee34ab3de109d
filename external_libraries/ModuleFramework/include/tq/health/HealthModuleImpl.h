#pragma once

#include <tq/health/HealthModuleInterface.h>

#include <ThreadSafety/Mutex.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>

namespace tq::health {

/// Reports the alive checkpoint on a thread of its own, at fixed steps of the cycle from the
/// thread's start (no drift); after falling a whole cycle behind it restarts the rhythm from
/// now instead of reporting a burst.
///
/// Threads: the life-cycle steps and setters run on the main module's threads; `run` on the
/// health thread, which takes `mutex_` only to read the stop request and to wait, and reports to
/// the health manager and logs without it.
/// `stopRequested_` is guarded by `mutex_`. The setters are called before `initialize`; what
/// they set the health thread only reads.
class HealthModuleImpl : public std::enable_shared_from_this<HealthModuleImpl>, public HealthModuleInterface {
public:
    HealthModuleImpl() = default;
    ~HealthModuleImpl() override;

    bool initialize() override;
    bool reinitialize() override;
    bool shutdown() override;
    bool start() override QEV_EXCLUDES(mutex_);
    bool stop() override QEV_EXCLUDES(mutex_);
    ModuleStatus getStatus() const override { return status_; }

    void setHealthManager(std::shared_ptr<HealthManagerBase> manager) override { healthManager_ = std::move(manager); }
    void setAliveSupervisionCyclicTime(unsigned int milliseconds) override { aliveCycleMs_ = milliseconds; }
    void setHealthStatusLoggingCyclicTime(unsigned int milliseconds) override { loggingCycleMs_ = milliseconds; }
    void setAliveSupervisionCheckpoint(HealthCheckpoint checkpoint) override;

private:
    using Clock = std::chrono::steady_clock;

    bool requirementsMet() const;
    void run() QEV_EXCLUDES(mutex_);
    /// Waits until `until` or a stop request; true when stop was requested.
    bool waitForStop(Clock::time_point until) QEV_EXCLUDES(mutex_);
    void triggerAliveSupervision(Clock::time_point& nextAlive, Clock::time_point now);
    void triggerHealthStatusLogging(Clock::time_point& nextLogging, Clock::time_point now);
    Clock::time_point determineNextWakeupTimepoint(Clock::time_point nextAlive, Clock::time_point nextLogging) const;

    ModuleStatus status_ = ModuleStatus::CREATED;
    std::shared_ptr<HealthManagerBase> healthManager_;
    bool stopRequested_ QEV_GUARDED_BY(mutex_) = false;
    bool checkpointSet_ = false;
    HealthCheckpoint checkpoint_ = 0;
    unsigned int aliveCycleMs_ = 500;
    unsigned int loggingCycleMs_ = 0;
    qev::Mutex mutex_;
    std::condition_variable wakeUp_;
    std::thread thread_;
};

}  // namespace tq::health
