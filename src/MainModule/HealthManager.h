#pragma once

#include <tq/health/HealthManagerBase.h>

#include <ara/phm/phm.h>

#include <memory>
#include <string>

namespace qev {

/// The one process-wide health-management client; made on the first call (main thread only)
/// and shared while anyone holds it.
std::shared_ptr<ara::phm::Phm_client> getPhmClient(const std::string& instanceId);

/// Maps the framework's checkpoint numbers onto the platform's supervised entity and
/// checkpoint ids. Its operations run on the health thread.
class HealthManager final : public tq::health::HealthManagerBase {
public:
    HealthManager();

    static std::string getApplicationInstanceId() { return "QEV"; }
    /// Throw std::runtime_error for a checkpoint other than 1.
    static std::uint16_t mapCheckpointToAraSupervisionEntityId(tq::health::HealthCheckpoint checkpoint);
    static std::uint16_t mapCheckpointToAraCheckpointId(tq::health::HealthCheckpoint checkpoint);
    static std::string mapApplicationHealthStatusToString(ara::phm::ApplicationStatus status);
    static std::string mapSupervisionStatusToString(ara::phm::SupervisionStatus status);

    bool logApplicationHealthStatus(tq::log::LoggerBase& logger) override;
    bool logSupervisionEntityHealthStatus(tq::log::LoggerBase& logger,
                                          tq::health::HealthCheckpoint checkpoint) override;
    bool reportCheckpointReached(tq::health::HealthCheckpoint checkpoint) override;

private:
    std::shared_ptr<ara::phm::Phm_client> client_;
};

}  // namespace qev
