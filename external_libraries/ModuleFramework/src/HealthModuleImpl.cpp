/*
 * Keeps the platform alive supervision fed from its own thread. The lifecycle goes from initialize
 * (CREATED or SHUTDOWN) to start (RUNNING), to stop (STOPPED), and then to shutdown or
 * reinitialize. start launches run(), which reports the checkpoint every aliveCycleMs_ and, when
 * loggingCycleMs_ is non-zero, logs the health status at DEBUG. Both schedules share one wait.
 * stop sets stopRequested_ under mutex_, wakes the thread and joins it.
 */
#include <tq/health/HealthModuleImpl.h>

namespace tq::health {

// Joins a running thread before the members it uses are destroyed; in any other state stop changes
// nothing.
HealthModuleImpl::~HealthModuleImpl() { stop(); }

void HealthModuleImpl::setAliveSupervisionCheckpoint(HealthCheckpoint checkpoint) {
    checkpoint_ = checkpoint;
    checkpointSet_ = true;
}

// A logger, a health manager and a checkpoint must all be set before the module can initialize.
bool HealthModuleImpl::requirementsMet() const { return logger() && healthManager_ && checkpointSet_; }

bool HealthModuleImpl::initialize() {
    if ((status_ != ModuleStatus::CREATED && status_ != ModuleStatus::SHUTDOWN) || !requirementsMet()) {
        return false;
    }
    status_ = ModuleStatus::INITIALIZED;
    return true;
}

bool HealthModuleImpl::reinitialize() {
    if (status_ == ModuleStatus::RUNNING) {
        return true;
    }
    if (status_ != ModuleStatus::STOPPED || !requirementsMet()) {
        return false;
    }
    status_ = ModuleStatus::INITIALIZED;
    return true;
}

bool HealthModuleImpl::shutdown() {
    if (status_ != ModuleStatus::STOPPED) {
        return false;
    }
    // The health manager is dropped, so one must be set again before initialize can succeed after
    // shutdown.
    healthManager_.reset();
    status_ = ModuleStatus::SHUTDOWN;
    return true;
}

bool HealthModuleImpl::start() {
    if (status_ == ModuleStatus::RUNNING) {
        return true;
    }
    if (status_ != ModuleStatus::INITIALIZED && status_ != ModuleStatus::STOPPED) {
        return false;
    }
    {
        qev::MutexLock lock(mutex_);
        // The flag is cleared before the thread starts; a thread restarted after stop would
        // otherwise see the old request and end at once.
        stopRequested_ = false;
    }
    thread_ = std::thread([this] { run(); });
    status_ = ModuleStatus::RUNNING;
    return true;
}

bool HealthModuleImpl::stop() {
    if (status_ == ModuleStatus::STOPPED) {
        return true;
    }
    if (status_ != ModuleStatus::RUNNING) {
        return false;
    }
    {
        qev::MutexLock lock(mutex_);
        stopRequested_ = true;
    }
    wakeUp_.notify_all();
    thread_.join();
    status_ = ModuleStatus::STOPPED;
    return true;
}

void HealthModuleImpl::run() {
    // The first wait has a deadline of now, so the first checkpoint is reported right away unless
    // a stop is already pending.
    Clock::time_point nextAlive = Clock::now();
    Clock::time_point nextLogging = nextAlive;
    try {
        bool stopped = waitForStop(nextAlive);
        while (!stopped) {
            const Clock::time_point now = Clock::now();
            triggerAliveSupervision(nextAlive, now);
            if (loggingCycleMs_ != 0) {
                triggerHealthStatusLogging(nextLogging, now);
            }
            const Clock::time_point later = Clock::now();
            // If the work overran even the advanced deadline, the schedule is rebased instead of
            // catching up in a burst. Example: with a cycle of 100 ms and a deadline of 1100 after
            // the report, a later of 1350 logs "250ms", and the next deadline becomes 1450.
            if (later > nextAlive) {
                TQ_LOG_WARN(*this) << "Time jump detected! "
                                   << std::chrono::duration_cast<std::chrono::milliseconds>(later - nextAlive).count()
                                   << "ms";
                nextAlive = later + std::chrono::milliseconds(aliveCycleMs_);
            }
            stopped = waitForStop(determineNextWakeupTimepoint(nextAlive, nextLogging));
        }
    } catch (...) {
        TQ_LOG_ERROR(*this) << "Caught Exception in run";
    }
    TQ_LOG_INFO(*this) << "Thread terminating...";
}

bool HealthModuleImpl::waitForStop(Clock::time_point until) {
    qev::MutexLock lock(mutex_);
    // The predicate ignores spurious wakeups; the return value is true only for a stop request,
    // not for a deadline.
    lock.waitUntil(wakeUp_, until, [&]() QEV_REQUIRES(mutex_) { return stopRequested_ || Clock::now() >= until; });
    return stopRequested_;
}

void HealthModuleImpl::triggerAliveSupervision(Clock::time_point& nextAlive, Clock::time_point now) {
    if (now < nextAlive) {
        return;
    }
    if (!healthManager_->reportCheckpointReached(checkpoint_)) {
        TQ_LOG_ERROR(*this) << "Reporting alive supervision checkpoint to platform failed!";
    }
    nextAlive += std::chrono::milliseconds(aliveCycleMs_);
}

void HealthModuleImpl::triggerHealthStatusLogging(Clock::time_point& nextLogging, Clock::time_point now) {
    if (now < nextLogging) {
        return;
    }
    // The status is fetched only when DEBUG is enabled, yet nextLogging still advances, so a
    // disabled level skips cycles instead of queuing them.
    if (LogEnabled(log::LogLevel::DEBUG) && !healthManager_->logApplicationHealthStatus(*logger())) {
        TQ_LOG_ERROR(*this) << "Logging health status failed!";
    }
    nextLogging += std::chrono::milliseconds(loggingCycleMs_);
}

HealthModuleImpl::Clock::time_point HealthModuleImpl::determineNextWakeupTimepoint(Clock::time_point nextAlive,
                                                                                Clock::time_point nextLogging) const {
    // A logging cycle of 0 means no status logging, so only the alive deadline counts.
    return loggingCycleMs_ != 0 ? std::min(nextAlive, nextLogging) : nextAlive;
}

std::shared_ptr<HealthModuleInterface> createHealthModule() {
    return std::make_shared<HealthModuleImpl>();
}

}  // namespace tq::health
