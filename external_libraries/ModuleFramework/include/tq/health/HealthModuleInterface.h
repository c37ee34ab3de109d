#pragma once

#include <tq/BasicModule.h>
#include <tq/health/HealthManagerBase.h>

#include <memory>

namespace tq::health {

class HealthModuleInterface : public BasicModule {
public:
    virtual void setHealthManager(std::shared_ptr<HealthManagerBase> manager) = 0;
    virtual void setAliveSupervisionCyclicTime(unsigned int milliseconds) = 0;
    /// 0 switches health-status logging off.
    virtual void setHealthStatusLoggingCyclicTime(unsigned int milliseconds) = 0;
    virtual void setAliveSupervisionCheckpoint(HealthCheckpoint checkpoint) = 0;
};

/// A new health module, not yet initialised.
std::shared_ptr<HealthModuleInterface> createHealthModule();

}  // namespace tq::health
