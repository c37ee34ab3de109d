#include <ara/phm/phm.h>

#include <ara/log/logging.h>

#include <ThreadSafety/Mutex.h>

#include <condition_variable>
#include <stdexcept>

namespace ara::phm {
namespace {

struct Recorder {
    qev::Mutex mutex;
    std::condition_variable changed;
    std::vector<testing::Checkpoint> checkpoints QEV_GUARDED_BY(mutex);
    bool failing QEV_GUARDED_BY(mutex) = false;
    ApplicationStatus application QEV_GUARDED_BY(mutex) = ApplicationStatus::kOk;
    SupervisionStatus supervision QEV_GUARDED_BY(mutex) = SupervisionStatus::kOk;
};

Recorder& recorder() {
    static Recorder* instance = new Recorder;  // outlives every thread that may report
    return *instance;
}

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
        r.checkpoints.push_back(testing::Checkpoint{client_ ? client_->instanceId() : std::string(),
                                                    supervisedEntityId, checkpointId,
                                                    std::chrono::steady_clock::now()});
    }
    r.changed.notify_all();
    static ara::log::Logger& log = ara::log::CreateLogger("PHM", "health management stand-in");
    if (log.IsLogEnabled(ara::log::LogLevel::kVerbose)) {
        log.LogVerbose() << "CheckpointReached supervisedEntity=" << std::uint64_t{supervisedEntityId}
                         << " checkpoint=" << std::uint64_t{checkpointId};
    }
}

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
    return recorder().checkpoints;
}

bool waitForCheckpoints(std::size_t count, std::chrono::milliseconds deadline) {
    Recorder& r = recorder();
    qev::MutexLock lock(r.mutex);
    return lock.waitFor(r.changed, deadline, [&]() QEV_REQUIRES(r.mutex) { return r.checkpoints.size() >= count; });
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
    recorder().failing = false;
    recorder().application = ApplicationStatus::kOk;
    recorder().supervision = SupervisionStatus::kOk;
}

}  // namespace testing
}  // namespace ara::phm
