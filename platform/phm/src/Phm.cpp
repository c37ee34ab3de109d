/*
 * Records health-management calls in one process-wide Recorder that is never freed, with all of
 * its state under one mutex. CheckpointReached appends a stamped checkpoint, counts it and wakes
 * any waiters, then may log it at verbose level. The two status getters return the values last set
 * through testing::setStatus. While failing is set, all three client calls throw before touching
 * any state. The testing functions read, wait on, configure and reset that same state.
 */
#include <ara/phm/phm.h>

#include <ara/log/logging.h>

#include <ThreadSafety/Mutex.h>

#include <condition_variable>
#include <deque>
#include <stdexcept>

namespace ara::phm {
namespace {

// The newest checkpoints kept: an engine reports one about every 700 ms for as long as it runs.
constexpr std::size_t KEPT_CHECKPOINTS = 4096;

// checkpoints holds at most KEPT_CHECKPOINTS entries, and notify_all on changed follows every new
// one.
struct Recorder {
    qev::Mutex mutex;
    std::condition_variable changed;
    std::deque<testing::Checkpoint> checkpoints QEV_GUARDED_BY(mutex);
    // Counts every checkpoint since the last reset, including those dropped from the deque, so a
    // wait for more than 4096 can still end.
    std::size_t reported QEV_GUARDED_BY(mutex) = 0;
    bool failing QEV_GUARDED_BY(mutex) = false;
    ApplicationStatus application QEV_GUARDED_BY(mutex) = ApplicationStatus::kOk;
    SupervisionStatus supervision QEV_GUARDED_BY(mutex) = SupervisionStatus::kOk;
};

Recorder& recorder() {
    static Recorder* instance = new Recorder;  // outlives every thread that may report
    return *instance;
}

// The caller must hold the mutex; throwing here leaves the recorder unchanged.
void throwIfFailing(Recorder& r) QEV_REQUIRES(r.mutex) {
    if (r.failing) {
        throw std::runtime_error("health management unreachable");
    }
}

}  // namespace

Phm_client::Phm_client(std::string instanceId) : instanceId_(std::move(instanceId)) {}

SupervisionEntity::SupervisionEntity(std::shared_ptr<Phm_client> client) : client_(std::move(client)) {}

void SupervisionEntity::CheckpointReached(std::uint16_t supervisedEntityId, std::uint16_t checkpointId) {
    Recorder& r = recorder();
    {
        qev::MutexLock lock(r.mutex);
        throwIfFailing(r);
        // A null client records an empty instance id.
        r.checkpoints.push_back(testing::Checkpoint{client_ ? client_->instanceId() : std::string(),
                                                    supervisedEntityId, checkpointId,
                                                    std::chrono::steady_clock::now()});
        // The 4097th checkpoint pushes out the oldest, so the deque keeps the newest 4096.
        if (r.checkpoints.size() > KEPT_CHECKPOINTS) {
            r.checkpoints.pop_front();
        }
        ++r.reported;
    }
    // Waiters are woken after the lock is released, so they need not block on it again.
    r.changed.notify_all();
    // The logger is looked up once, on the first checkpoint, and the line is logged outside the
    // recorder's lock.
    static ara::log::Logger& log = ara::log::CreateLogger("PHM", "health management stand-in");
    if (log.IsLogEnabled(ara::log::LogLevel::kVerbose)) {
        log.LogVerbose() << "CheckpointReached supervisedEntity=" << std::uint64_t{supervisedEntityId}
                         << " checkpoint=" << std::uint64_t{checkpointId};
    }
}

// The instance id and entity id are not used; every caller gets the same status.
SupervisionStatus SupervisionEntity::GetSupervisionStatus(const std::string&, std::uint16_t) {
    Recorder& r = recorder();
    qev::MutexLock lock(r.mutex);
    throwIfFailing(r);
    return r.supervision;
}

HealthChannel::HealthChannel(std::shared_ptr<Phm_client> client) : client_(std::move(client)) {}

ApplicationStatus HealthChannel::GetGlobalSupervisionStatus(const std::string&) {
    Recorder& r = recorder();
    qev::MutexLock lock(r.mutex);
    throwIfFailing(r);
    return r.application;
}

namespace testing {

std::vector<Checkpoint> checkpoints() {
    qev::MutexLock lock(recorder().mutex);
    // Copied under the lock, oldest first.
    return std::vector<Checkpoint>(recorder().checkpoints.begin(), recorder().checkpoints.end());
}

bool waitForCheckpoints(std::size_t count, std::chrono::milliseconds deadline) {
    Recorder& r = recorder();
    qev::MutexLock lock(r.mutex);
    // Compares against the running count and not the deque's size, so 5000 checkpoints satisfy a
    // wait for 5000 even though only 4096 are kept.
    return lock.waitFor(r.changed, deadline, [&]() QEV_REQUIRES(r.mutex) { return r.reported >= count; });
}

void setFailing(bool failing) {
    qev::MutexLock lock(recorder().mutex);
    recorder().failing = failing;
}

void setStatus(ApplicationStatus application, SupervisionStatus supervision) {
    qev::MutexLock lock(recorder().mutex);
    recorder().application = application;
    recorder().supervision = supervision;
}

void reset() {
    qev::MutexLock lock(recorder().mutex);
    recorder().checkpoints.clear();
    recorder().reported = 0;
    recorder().failing = false;
    recorder().application = ApplicationStatus::kOk;
    recorder().supervision = SupervisionStatus::kOk;
}

}  // namespace testing
}  // namespace ara::phm
