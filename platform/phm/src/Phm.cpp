#include <ara/phm/phm.h>

#include <ara/log/logging.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace ara::phm {
namespace {

struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<testing::Checkpoint> checkpoints;
    bool failing = false;
    ApplicationStatus application = ApplicationStatus::kOk;
    SupervisionStatus supervision = SupervisionStatus::kOk;
};

Recorder& recorder() {
    static Recorder* instance = new Recorder;  // outlives every thread that may report
    return *instance;
}

void throwIfFailing(Recorder& r) {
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
        std::lock_guard<std::mutex> lock(r.mutex);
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
    std::lock_guard<std::mutex> lock(r.mutex);
    throwIfFailing(r);
    return r.supervision;
}

HealthChannel::HealthChannel(std::shared_ptr<Phm_client> client) : client_(std::move(client)) {}

ApplicationStatus HealthChannel::GetGlobalSupervisionStatus(const std::string&) {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> lock(r.mutex);
    throwIfFailing(r);
    return r.application;
}

namespace testing {

std::vector<Checkpoint> checkpoints() {
    std::lock_guard<std::mutex> lock(recorder().mutex);
    return recorder().checkpoints;
}

bool waitForCheckpoints(std::size_t count, std::chrono::milliseconds deadline) {
    Recorder& r = recorder();
    std::unique_lock<std::mutex> lock(r.mutex);
    return r.changed.wait_for(lock, deadline, [&] { return r.checkpoints.size() >= count; });
}

void setFailing(bool failing) {
    std::lock_guard<std::mutex> lock(recorder().mutex);
    recorder().failing = failing;
}

void setStatus(ApplicationStatus application, SupervisionStatus supervision) {
    std::lock_guard<std::mutex> lock(recorder().mutex);
    recorder().application = application;
    recorder().supervision = supervision;
}

void reset() {
    std::lock_guard<std::mutex> lock(recorder().mutex);
    recorder().checkpoints.clear();
    recorder().failing = false;
    recorder().application = ApplicationStatus::kOk;
    recorder().supervision = SupervisionStatus::kOk;
}

}  // namespace testing
}  // namespace ara::phm
