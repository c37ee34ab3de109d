#pragma once

#include "TriggerNotificationModule/MessageTypeTriggerNotification.h"
#include "TriggerNotificationModule/TriggerNotificationModuleInterface.h"

#include <tq/RunnableModule.h>

namespace qev {

/// The trigger-notification module. It runs its thread and queue; the TriggerNotification
/// service is not offered yet.
class TriggerNotificationModuleImpl final
    : public tq::RunnableModule<TriggerNotificationModuleInterface, MessageTypeTriggerNotification>,
      public std::enable_shared_from_this<TriggerNotificationModuleImpl> {
public:
    ~TriggerNotificationModuleImpl() override { stopThread(); }

    void setTimerManager(std::shared_ptr<tq::TimerManagerBase>) override {}
    std::weak_ptr<NotificationTriggerResultInterface> getNotificationTriggerResultInterface() override { return {}; }
    void setNotificationMapInterface(std::weak_ptr<NotificationMapInterface>) override {}
    void setConditionMessageInterface(std::weak_ptr<ConditionMessageInterface>) override {}

protected:
    bool checkRequiredInterfaces() override { return true; }
};

}  // namespace qev
