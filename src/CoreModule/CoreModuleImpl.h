#pragma once

#include "CoreModule/CoreModuleInterface.h"
#include "CoreModule/MessageTypeCore.h"

#include <tq/RunnableModule.h>

namespace qev {

/// The core module. It runs its thread and queue; arbitration is not built in yet, so every
/// message it would receive is logged as not processed.
class CoreModuleImpl final : public tq::RunnableModule<CoreModuleInterface, MessageTypeCore>,
                             public std::enable_shared_from_this<CoreModuleImpl> {
public:
    ~CoreModuleImpl() override { stopThread(); }

    void setTimerManager(std::shared_ptr<tq::TimerManagerBase>) override {}
    std::weak_ptr<ConditionMessageInterface> getConditionMessageInterface() override { return {}; }
    std::weak_ptr<ObjectInputMessageInterface> getObjectInputMessageInterface() override { return {}; }
    void addNotificationTriggerResultInterface(std::weak_ptr<NotificationTriggerResultInterface>) override {}
    void setNotificationCreationInterface(std::weak_ptr<NotificationCreationInterface>) override {}
    void setQevConfiguationInterface(std::weak_ptr<QevConfigurationInterface>) override {}
    void addObjectOutputMessageInterface(std::weak_ptr<ObjectOutputMessageInterface>) override {}

protected:
    bool checkRequiredInterfaces() override { return true; }
};

}  // namespace qev
