#pragma once

#include "ConditionCheckerModule/ConditionCheckerModuleInterface.h"
#include "ConditionCheckerModule/ConditionCheckerService.h"
#include "ConditionCheckerModule/MessageTypeConditionChecker.h"
#include "ConditionCheckerModule/NotificationActivatorBase.h"
#include "ConditionCheckerModule/ResourceRecord.h"
#include "ConditionCheckerModule/ServiceResourceReceivedDataMessage.h"
#include "ConditionCheckerModule/SwitchOnOffChecker.h"

#include <tq/RunnableModule.h>
#include <tq/ServiceEvents.h>
#include <tq/StartAndForgetTimer.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace qev {

class ServiceResourceReceivedMessage;

namespace testing {
class ConditionCheckerModuleProbe;
}

/// The condition checker module (log context "CHEC"): turns what the vehicle-service clients
/// and its own timers report into messages on its thread, hands each to the switch-on/off
/// checker, forwards the checker's switch-ons and parameter updates to the core at once and its
/// switch-offs after the message, all under the message's transaction id, and reports service
/// availability, service errors and the clamp-15 state to the diagnosis module. The clients and
/// their wiring belong to the derived ConditionCheckerModuleGenerated.
///
/// Threads: the setters and life-cycle steps run on the main module's threads while the module
/// thread is not running. The producers (`serviceTimeoutEvent`, `serviceErrorEvent`,
/// `serviceResourceDataReceived`, the timer expiries) run on any thread and touch only the
/// queue. Everything else (the checker, the activator operations, the pending switch-offs, the
/// clamp-15 state) runs on the module thread and takes no lock. The core and the diagnosis
/// module are locked for each single call; each call only queues a message there.
///
/// Lifetime: created by `make_shared` (`customInitialize` needs `shared_from_this`). Timer
/// callbacks hold a weak reference: an expiry after the module is gone does nothing.
class ConditionCheckerModuleImpl
    : public std::enable_shared_from_this<ConditionCheckerModuleImpl>,
      public tq::RunnableModule<ConditionCheckerModuleInterface, MessageTypeConditionChecker>,
      public NotificationActivatorBase {
public:
    ~ConditionCheckerModuleImpl() override;

    void setConditionMessageInterface(std::weak_ptr<ConditionMessageInterface> core) override;
    void setServiceConfigurationInterface(std::weak_ptr<ServiceConfigurationInterface> configuration) override;
    void setServiceStatusInterface(std::weak_ptr<ServiceStatusInterface> diagnosis) override;
    void setServiceFactory(std::shared_ptr<ConditionCheckerServiceFactoryBase> factory) override;
    /// Also the timer manager of the clamp-15 and changed-within timers.
    void setTimerManager(std::shared_ptr<tq::TimerManagerBase> manager) override;

    // Producers, any thread: each queues one message (normal priority).

    /// The client of `service` reports its availability; the queue gives the message its id.
    void serviceTimeoutEvent(ConditionCheckerService service, const tq::ServiceTimeoutEvent& event);
    /// A client's request `transactionId` failed or works again; an invalid id is replaced by a
    /// fresh one.
    void serviceErrorEvent(const tq::TransactionId& transactionId, const tq::ServiceErrorEvent& event);
    /// New content of resource R, as its client hands it over (the vector is shared, not
    /// copied); the queue gives the message its id.
    template <ConditionCheckerServiceResource R>
    void serviceResourceDataReceived(std::shared_ptr<std::vector<ResourceRecordT<R>>> data) {
        enqueue(std::make_unique<ServiceResourceReceivedDataMessage<ResourceRecordT<R>>>(R, std::move(data)));
    }

    // The checker's reports (NotificationActivatorBase): module thread, while a message is
    // processed, under that message's transaction id.

    /// Sent at once; a switch-off of the same id still pending goes out before it.
    void validateNotification(unsigned int id) override;
    void validateNotification(unsigned int id, std::vector<Parameter>& parameters) override;
    /// Collected; sent after the checker has finished with the message.
    void invalidateNotification(unsigned int id) override;
    void updateParameter(Parameter& parameter) override;
    /// A high-priority CLAMP15_ON_TIMER message after `duration`.
    void startClampTimer(std::chrono::milliseconds duration) override;
    /// A CHANGED_TIMER_EXPIRED message after `validTime`.
    void changedTriggered(unsigned int id, unsigned char index, std::chrono::milliseconds validTime) override;

protected:
    ConditionCheckerModuleImpl();

    bool checkRequiredInterfaces() override;
    bool customInitialize() override;
    bool customReinitialize() override;
    bool customShutdown() override;
    bool customStart() override;
    bool customStop() override;
    bool processMessage(tq::Message<MessageTypeConditionChecker>& message) override;

    // The vehicle-service clients' part, generated from the service table.

    /// Hands the content of a received-data message to the checker's `update` of its resource.
    virtual bool processServiceResourceReceivedMessage(ServiceResourceReceivedMessage& message) = 0;
    virtual bool initializeGenerated() = 0;
    virtual bool reinitializeGenerated() = 0;
    virtual bool startGenerated() = 0;
    virtual bool stopGenerated() = 0;
    virtual bool shutdownGenerated() = 0;

    SwitchOnOffChecker& getSwitchOnOffChecker() { return switchOnOffChecker_; }
    const std::shared_ptr<ConditionCheckerServiceFactoryBase>& getServiceFactory() const { return serviceFactory_; }
    const std::shared_ptr<tq::TimerManagerBase>& getTimerManager() const { return timerManager_; }
    const std::weak_ptr<ServiceConfigurationInterface>& getServiceConfigurationInterface() const {
        return serviceConfigurationInterface_;
    }

private:
    friend class testing::ConditionCheckerModuleProbe;

    /// Sends the collected switch-offs to the core, in order; without the core they wait for
    /// the next message that finds it.
    void triggerInvalidateNotifications();
    /// Sends, or drops when the core is gone, the pending switch-offs of `id`.
    void flushPendingSwitchOffsOf(unsigned int id, ConditionMessageInterface* core);
    /// Reports the clamp-15 state to diagnosis the first time and whenever it changes.
    void setClamp15State(std::optional<bool> state);
    /// `isSwitchedOn` of the first clamp element of type 1; absent without one.
    static std::optional<bool> getClamp15FromUpdate(const std::shared_ptr<std::vector<ClampControl_Clamps>>& data);
    void logCoreMissing() const;

    bool clamp15StateReported_ = false;
    std::optional<bool> clamp15State_;
    std::shared_ptr<ConditionCheckerServiceFactoryBase> serviceFactory_;
    std::shared_ptr<tq::TimerManagerBase> timerManager_;
    std::weak_ptr<ConditionMessageInterface> conditionMessageInterface_;
    std::weak_ptr<ServiceConfigurationInterface> serviceConfigurationInterface_;
    std::weak_ptr<ServiceStatusInterface> serviceStatusInterface_;
    tq::StartAndForgetTimer clampTimer_;
    tq::StartAndForgetTimer changedTimer_;
    SwitchOnOffChecker switchOnOffChecker_;
    std::vector<unsigned int> invalidatedNotificationIds_;
};

}  // namespace qev
