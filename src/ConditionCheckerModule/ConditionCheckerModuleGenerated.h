#pragma once

#include "ConditionCheckerModule/ConditionCheckerModuleInterface.h"
#include "ConditionCheckerModule/MessageTypeConditionChecker.h"

#include <tq/RunnableModule.h>

namespace qev {

/// The condition checker module. It runs its thread and queue; no vehicle service is
/// watched yet.
class ConditionCheckerModuleGenerated final
    : public tq::RunnableModule<ConditionCheckerModuleInterface, MessageTypeConditionChecker>,
      public std::enable_shared_from_this<ConditionCheckerModuleGenerated> {
public:
    ~ConditionCheckerModuleGenerated() override { stopThread(); }

    void setTimerManager(std::shared_ptr<tq::TimerManagerBase>) override {}
    void setServiceFactory(std::shared_ptr<ConditionCheckerServiceFactoryBase>) override {}
    void setServiceConfigurationInterface(std::weak_ptr<ServiceConfigurationInterface>) override {}
    void setConditionMessageInterface(std::weak_ptr<ConditionMessageInterface>) override {}
    void setServiceStatusInterface(std::weak_ptr<ServiceStatusInterface>) override {}

protected:
    bool checkRequiredInterfaces() override { return true; }
};

}  // namespace qev
