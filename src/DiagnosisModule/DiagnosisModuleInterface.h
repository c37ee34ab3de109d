#pragma once

#include <tq/BasicModule.h>
#include <tq/TransactionIdUser.h>

#include <memory>

namespace tq {
class TimerManagerBase;
}

namespace qev {

class ConditionMessageInterface;
class ServiceConfigurationInterface;
class ServiceStatusInterface;

namespace diag {
class DiagnosisServiceFactoryBase;
}

/// The diagnosis module as the start-up sees it. Wired once, before `initialize`.
class DiagnosisModuleInterface : public tq::BasicModule, public virtual tq::TransactionIdUser {
public:
    virtual void setTimerManager(std::shared_ptr<tq::TimerManagerBase> timerManager) = 0;
    virtual void setDiagnosisServiceFactory(std::shared_ptr<diag::DiagnosisServiceFactoryBase> factory) = 0;
    virtual void setConditionMessageInterface(std::weak_ptr<ConditionMessageInterface> core) = 0;
    virtual void setServiceConfigurationInterface(std::weak_ptr<ServiceConfigurationInterface> configuration) = 0;
    virtual std::weak_ptr<ServiceStatusInterface> getServiceStatusInterface() = 0;
};

/// A new module, not yet initialised (the main module wires and starts it).
std::shared_ptr<DiagnosisModuleInterface> createDiagnosisModule();

}  // namespace qev
