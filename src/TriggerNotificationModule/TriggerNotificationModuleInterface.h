#pragma once

#include <tq/BasicModule.h>
#include <tq/TransactionIdUser.h>

#include <memory>

namespace tq {
class TimerManagerBase;
}

namespace qev {

class ConditionMessageInterface;
class NotificationMapInterface;
class NotificationTriggerResultInterface;

/// The trigger-notification module as the start-up sees it. Wired once, before `initialize`.
class TriggerNotificationModuleInterface : public tq::BasicModule, public virtual tq::TransactionIdUser {
public:
    virtual void setTimerManager(std::shared_ptr<tq::TimerManagerBase> timerManager) = 0;
    virtual std::weak_ptr<NotificationTriggerResultInterface> getNotificationTriggerResultInterface() = 0;
    virtual void setNotificationMapInterface(std::weak_ptr<NotificationMapInterface> triggerKeys) = 0;
    virtual void setConditionMessageInterface(std::weak_ptr<ConditionMessageInterface> core) = 0;
};

/// A new module, not yet initialised (the main module wires and starts it).
std::shared_ptr<TriggerNotificationModuleInterface> createTriggerNotificationModule();

}  // namespace qev
