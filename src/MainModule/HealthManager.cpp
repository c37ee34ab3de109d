/*
 * Connects the framework's health reporting to the platform's health-management client. Every
 * HealthManager shares one client, maps checkpoint 1 onto supervised entity and checkpoint 6003,
 * reports that checkpoint as reached, and logs the application and supervised-entity statuses.
 * Each operation first checks the client, then builds a short-lived SupervisionEntity or
 * HealthChannel on it. Any exception becomes a false result, so callers on the health thread see
 * only success or failure.
 */
#include "MainModule/HealthManager.h"

#include <tq/log/LogStatement.h>

#include <stdexcept>

namespace qev {
namespace {
constexpr tq::health::HealthCheckpoint kAliveCheckpoint = 1;
constexpr std::uint16_t kAraAliveId = 6003;
}  // namespace

std::shared_ptr<ara::phm::Phm_client> getPhmClient(const std::string& instanceId) {
    // Holds the client weakly. While anyone keeps it, later calls return the same client and
    // ignore their instanceId; after the last holder lets go, the next call makes a new one.
    static std::weak_ptr<ara::phm::Phm_client> last;
    auto client = last.lock();
    if (!client) {
        client = std::make_shared<ara::phm::Phm_client>(instanceId);
        last = client;
    }
    return client;
}

// Shares the client under the instance id "QEV".
HealthManager::HealthManager() : client_(getPhmClient(getApplicationInstanceId())) {}

// Only checkpoint 1 is mapped, to 6003, and any other number throws. For example, checkpoint 2
// gives "Checkpoint '2' not mapped to ARA supervised entity!".
std::uint16_t HealthManager::mapCheckpointToAraSupervisionEntityId(tq::health::HealthCheckpoint checkpoint) {
    if (checkpoint != kAliveCheckpoint) {
        throw std::runtime_error("Checkpoint '" + std::to_string(checkpoint) +
                                 "' not mapped to ARA supervised entity!");
    }
    return kAraAliveId;
}

// Returns the same id as the entity mapping, now used as the checkpoint itself.
std::uint16_t HealthManager::mapCheckpointToAraCheckpointId(tq::health::HealthCheckpoint checkpoint) {
    if (checkpoint != kAliveCheckpoint) {
        throw std::runtime_error("Checkpoint '" + std::to_string(checkpoint) + "' not mapped to ARA checkpoint!");
    }
    return kAraAliveId;
}

std::string HealthManager::mapApplicationHealthStatusToString(ara::phm::ApplicationStatus status) {
    switch (status) {
        case ara::phm::ApplicationStatus::kOk: return "OK";
        case ara::phm::ApplicationStatus::kFailed: return "FAILED";
        case ara::phm::ApplicationStatus::kExpired: return "EXPIRED";
        case ara::phm::ApplicationStatus::kStopped: return "STOPPED";
    }
    // Reached only for a value outside the listed enumerators.
    return "UNKNOWN (not mapped)";
}

std::string HealthManager::mapSupervisionStatusToString(ara::phm::SupervisionStatus status) {
    switch (status) {
        case ara::phm::SupervisionStatus::kOk: return "OK";
        case ara::phm::SupervisionStatus::kFailed: return "FAILED";
        case ara::phm::SupervisionStatus::kExpired: return "EXPIRED";
    }
    return "UNKNOWN (not mapped)";
}

// An unmapped checkpoint throws inside the try and returns false with no log line.
bool HealthManager::reportCheckpointReached(tq::health::HealthCheckpoint checkpoint) {
    if (!client_) {
        return false;
    }
    try {
        ara::phm::SupervisionEntity entity(client_);
        entity.CheckpointReached(mapCheckpointToAraSupervisionEntityId(checkpoint),
                                 mapCheckpointToAraCheckpointId(checkpoint));
        return true;
    } catch (...) {
        return false;
    }
}

bool HealthManager::logApplicationHealthStatus(tq::log::LoggerBase& logger) {
    if (!client_) {
        return false;
    }
    try {
        ara::phm::HealthChannel channel(client_);
        // Asked whatever the level: a failing query is reported as such.
        const std::string status =
            mapApplicationHealthStatusToString(channel.GetGlobalSupervisionStatus(getApplicationInstanceId()));
        TQ_LOG_DEBUG(&logger) << "Application Health Status: " << status;
        return true;
    } catch (const std::exception& e) {
        TQ_LOG_ERROR(&logger) << "Exception logApplicationHealthStatus: " << e.what();
    } catch (...) {
        TQ_LOG_ERROR(&logger) << "Exception logApplicationHealthStatus";
    }
    return false;
}

bool HealthManager::logSupervisionEntityHealthStatus(tq::log::LoggerBase& logger,
                                                     tq::health::HealthCheckpoint checkpoint) {
    if (!client_) {
        return false;
    }
    try {
        ara::phm::SupervisionEntity entity(client_);
        // Mapped before the query, so an unmapped checkpoint is logged as an exception and returns
        // false.
        const std::uint16_t entityId = mapCheckpointToAraSupervisionEntityId(checkpoint);
        const std::string status =
            mapSupervisionStatusToString(entity.GetSupervisionStatus(getApplicationInstanceId(), entityId));
        TQ_LOG_DEBUG(&logger) << "SupervisionEntity status of checkpoint " << entityId << ": " << status;
        return true;
    } catch (const std::exception& e) {
        TQ_LOG_ERROR(&logger) << "Exception logSupervisionEntityHealthStatus: " << e.what();
    } catch (...) {
        TQ_LOG_ERROR(&logger) << "Exception logSupervisionEntityHealthStatus";
    }
    return false;
}

}  // namespace qev
