#pragma once

#include <tq/log/LoggerBase.h>

#include <cstdint>

namespace tq::health {

using HealthCheckpoint = std::uint16_t;

/// Reports alive checkpoints and health status to the platform's health management.
class HealthManagerBase {
public:
    virtual ~HealthManagerBase() = default;
    virtual bool logApplicationHealthStatus(log::LoggerBase& logger) = 0;
    virtual bool logSupervisionEntityHealthStatus(log::LoggerBase& logger, HealthCheckpoint checkpoint) = 0;
    virtual bool reportCheckpointReached(HealthCheckpoint checkpoint) = 0;
};

}  // namespace tq::health
