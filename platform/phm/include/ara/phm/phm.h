#pragma once

// Stand-in of the platform's health-management client. Checkpoints are recorded with
// steady-clock stamps; when the engine runs, each one is also logged at verbose level
// on context "PHM", so that a run with ARA_LOG_LEVEL=verbose shows the alive rhythm.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ara::phm {

enum class ApplicationStatus : std::uint8_t { kOk = 0, kFailed = 1, kExpired = 2, kStopped = 3 };
enum class SupervisionStatus : std::uint8_t { kOk = 0, kFailed = 1, kExpired = 2 };

class Phm_client final {
public:
    explicit Phm_client(std::string instanceId);
    const std::string& instanceId() const noexcept { return instanceId_; }

private:
    std::string instanceId_;
};

class SupervisionEntity final {
public:
    explicit SupervisionEntity(std::shared_ptr<Phm_client> client);
    void CheckpointReached(std::uint16_t supervisedEntityId, std::uint16_t checkpointId);
    SupervisionStatus GetSupervisionStatus(const std::string& instanceId, std::uint16_t supervisedEntityId);

private:
    std::shared_ptr<Phm_client> client_;
};

class HealthChannel final {
public:
    explicit HealthChannel(std::shared_ptr<Phm_client> client);
    ApplicationStatus GetGlobalSupervisionStatus(const std::string& instanceId);

private:
    std::shared_ptr<Phm_client> client_;
};

namespace testing {

struct Checkpoint {
    std::string instanceId;
    std::uint16_t supervisedEntityId;
    std::uint16_t checkpointId;
    std::chrono::steady_clock::time_point at;
};

/// The checkpoints reported since the last reset, the newest 4096 of them.
std::vector<Checkpoint> checkpoints();
/// Waits until at least `count` checkpoints were reported since the last reset; false at the
/// deadline.
bool waitForCheckpoints(std::size_t count, std::chrono::milliseconds deadline);
/// While failing, every call throws std::runtime_error.
void setFailing(bool failing);
void setStatus(ApplicationStatus application, SupervisionStatus supervision);
void reset();

}  // namespace testing
}  // namespace ara::phm
