#pragma once

#include <tq/BasicModule.h>
#include <tq/TransactionIdUser.h>

#include <memory>

namespace tq {
class TimerManagerBase;
}

namespace qev {

class ConditionCheckerServiceFactoryBase;
class ConditionMessageInterface;
class ServiceConfigurationInterface;
class ServiceStatusInterface;

/// The condition checker module as the start-up sees it. Wired once, before `initialize`.
class ConditionCheckerModuleInterface : public tq::BasicModule, public virtual tq::TransactionIdUser {
public:
    virtual void setConditionMessageInterface(std::weak_ptr<ConditionMessageInterface> core) = 0;
    virtual void setServiceConfigurationInterface(std::weak_ptr<ServiceConfigurationInterface> configuration) = 0;
    virtual void setServiceStatusInterface(std::weak_ptr<ServiceStatusInterface> diagnosis) = 0;
    virtual void setServiceFactory(std::shared_ptr<ConditionCheckerServiceFactoryBase> factory) = 0;
    virtual void setTimerManager(std::shared_ptr<tq::TimerManagerBase> timerManager) = 0;
};

/// A new module, not yet initialised (the main module wires and starts it).
std::shared_ptr<ConditionCheckerModuleInterface> createConditionCheckerModule();

}  // namespace qev
