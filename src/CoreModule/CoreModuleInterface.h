#pragma once

#include <tq/BasicModule.h>
#include <tq/TransactionIdUser.h>

#include <memory>

namespace tq {
class TimerManagerBase;
}

namespace qev {

class ConditionMessageInterface;
class NotificationCreationInterface;
class NotificationTriggerResultInterface;
class ObjectInputMessageInterface;
class ObjectOutputMessageInterface;
class QevConfigurationInterface;

/// The core module as the start-up sees it. Wired once, before `initialize`.
class CoreModuleInterface : public tq::BasicModule, public virtual tq::TransactionIdUser {
public:
    /// A null pointer is refused with a warning.
    virtual void setTimerManager(std::shared_ptr<tq::TimerManagerBase> timerManager) = 0;
    /// Throws std::bad_weak_ptr when no shared pointer owns the module.
    virtual std::weak_ptr<ConditionMessageInterface> getConditionMessageInterface() = 0;
    virtual std::weak_ptr<ObjectInputMessageInterface> getObjectInputMessageInterface() = 0;
    virtual void addNotificationTriggerResultInterface(std::weak_ptr<NotificationTriggerResultInterface> receiver) = 0;
    virtual void setNotificationCreationInterface(std::weak_ptr<NotificationCreationInterface> catalogue) = 0;
    virtual void setQevConfiguationInterface(std::weak_ptr<QevConfigurationInterface> configuration) = 0;
    /// Outputs are called in the order they were added.
    virtual void addObjectOutputMessageInterface(std::weak_ptr<ObjectOutputMessageInterface> output) = 0;
};

/// A new module, not yet initialised (the main module wires and starts it).
std::shared_ptr<CoreModuleInterface> createCoreModule();

}  // namespace qev
