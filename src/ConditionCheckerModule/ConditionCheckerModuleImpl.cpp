/*
 * Core of the condition checker module: weak links to the core, configuration and diagnosis
 * modules, a switch-on/off checker, and clamp and changed timers. Platform callbacks and timer
 * expiries only enqueue messages. processMessage handles each message on the module thread, drives
 * the checker and passes its results on under the transaction id of the message being handled.
 * Switch-offs are queued and sent after each message, while a switch-on first sends the queued
 * switch-offs of its own id. The clamp 15 state goes to diagnosis only when it changes.
 */
#include "ConditionCheckerModule/ConditionCheckerModuleImpl.h"

#include "ConditionCheckerModule/ChangedTimerExpiredMessage.h"
#include "ConditionCheckerModule/ServiceErrorMessage.h"
#include "ConditionCheckerModule/ServiceTimeoutMessage.h"
#include "CoreModule/ConditionMessageInterface.h"
#include "DiagnosisModule/ServiceStatusInterface.h"
#include "PersistencyModule/ServiceConfigurationInterface.h"

#include <tq/TimerManagerBase.h>

namespace qev {

using tq::log::LogLevel;

ConditionCheckerModuleImpl::ConditionCheckerModuleImpl() = default;

// The thread stops here, before any member it could still use is destroyed.
ConditionCheckerModuleImpl::~ConditionCheckerModuleImpl() { stopThread(); }

void ConditionCheckerModuleImpl::setConditionMessageInterface(std::weak_ptr<ConditionMessageInterface> core) {
    conditionMessageInterface_ = std::move(core);
}

void ConditionCheckerModuleImpl::setServiceConfigurationInterface(
    std::weak_ptr<ServiceConfigurationInterface> configuration) {
    serviceConfigurationInterface_ = std::move(configuration);
}

void ConditionCheckerModuleImpl::setServiceStatusInterface(std::weak_ptr<ServiceStatusInterface> diagnosis) {
    serviceStatusInterface_ = std::move(diagnosis);
}

void ConditionCheckerModuleImpl::setServiceFactory(std::shared_ptr<ConditionCheckerServiceFactoryBase> factory) {
    serviceFactory_ = std::move(factory);
}

void ConditionCheckerModuleImpl::setTimerManager(std::shared_ptr<tq::TimerManagerBase> manager) {
    timerManager_ = std::move(manager);
    // Both timers start on the same manager as the module.
    clampTimer_.setTimerManager(timerManager_);
    changedTimer_.setTimerManager(timerManager_);
}

// The core and the diagnosis module are not required: the running engine's placeholders of
// both hand out no interface yet, and every report to either copes with its absence (a
// switch-on is logged and lost, a switch-off waits, a diagnosis report is skipped).
bool ConditionCheckerModuleImpl::checkRequiredInterfaces() {
    // The configuration interface must still be alive at this point; the core and diagnosis are
    // not checked.
    return logger() && serviceFactory_ && timerManager_ && !serviceConfigurationInterface_.expired();
}

bool ConditionCheckerModuleImpl::customInitialize() {
    // Clients come first; when they fail, the && skips the checker's initialize, though the
    // checker still gets its activator and logger.
    const bool clientsInitialized = initializeGenerated();
    switchOnOffChecker_.setNotificationActivator(
        std::weak_ptr<NotificationActivatorBase>(std::shared_ptr<NotificationActivatorBase>(shared_from_this())));
    switchOnOffChecker_.setLogger(logger());
    return clientsInitialized && switchOnOffChecker_.initialize();
}

bool ConditionCheckerModuleImpl::customReinitialize() {
    // Checker and clamp state are reset whether or not the clients reinitialised.
    const bool clientsReinitialized = reinitializeGenerated();
    switchOnOffChecker_.reset();
    // With the flag cleared, the next clamp state is reported even when it equals the old one.
    clamp15StateReported_ = false;
    clamp15State_.reset();
    // The checker starts again with every notification off; switch-offs from before would
    // contradict it.
    invalidatedNotificationIds_.clear();
    return clientsReinitialized;
}

bool ConditionCheckerModuleImpl::customStart() { return startGenerated(); }

bool ConditionCheckerModuleImpl::customStop() { return stopGenerated(); }

bool ConditionCheckerModuleImpl::customShutdown() { return shutdownGenerated(); }

void ConditionCheckerModuleImpl::serviceTimeoutEvent(ConditionCheckerService service,
                                                     const tq::ServiceTimeoutEvent& event) {
    // Runs on the clients' threads; the work happens later in processMessage.
    enqueue(std::make_unique<ServiceTimeoutMessage>(service, event));
}

void ConditionCheckerModuleImpl::serviceErrorEvent(const tq::TransactionId& transactionId,
                                                   const tq::ServiceErrorEvent& event) {
    auto message = std::make_unique<ServiceErrorMessage>(event);
    // The transaction id comes from the failed request and travels with the message.
    message->setTransactionId(transactionId);
    enqueue(std::move(message));
}

bool ConditionCheckerModuleImpl::processMessage(tq::Message<MessageTypeConditionChecker>& message) {
    // Every report made while handling this message carries this id.
    const tq::TransactionId transactionId = getCurrentlyProcessedTransactionId();
    switch (message.getMessageType()) {
        case MessageTypeConditionChecker::SERVICE_TIMEOUT_EVENT: {
            const auto& timeoutMessage = static_cast<const ServiceTimeoutMessage&>(message);
            const tq::ServiceTimeoutEvent& event = timeoutMessage.getTimeoutEvent();
            // The checker hears of the time-out first, so the switch-offs it queues are sent by
            // the trigger below in the same pass.
            switchOnOffChecker_.serviceTimeoutChanged(timeoutMessage.getServiceId(), event.timeout);
            if (auto diagnosis = serviceStatusInterface_.lock()) {
                diagnosis->setServiceTimeoutStatus(transactionId, event);
            }
            triggerInvalidateNotifications();
            // For time-out values at or below GENERAL_SERVICE_TIMEOUT, the clamp 15 state becomes
            // unknown.
            if (timeoutMessage.getServiceId() == ConditionCheckerService::CLAMPCONTROL &&
                event.timeout <= tq::ServiceTimeout::GENERAL_SERVICE_TIMEOUT) {
                setClamp15State(std::nullopt);
            }
            return true;
        }
        case MessageTypeConditionChecker::SERVICE_DATA_RECEIVED_EVENT: {
            auto& received = static_cast<ServiceResourceReceivedMessage&>(message);
            processServiceResourceReceivedMessage(received);
            triggerInvalidateNotifications();
            // The clamp state is read after the checker has taken the same records.
            if (received.getResourceId() == ConditionCheckerServiceResource::CLAMPCONTROL_CLAMPS) {
                const auto& clamps = static_cast<const ServiceResourceReceivedDataMessage<ClampControl_Clamps>&>(received);
                setClamp15State(getClamp15FromUpdate(clamps.getData()));
            }
            return true;
        }
        case MessageTypeConditionChecker::CLAMP15_ON_TIMER:
            switchOnOffChecker_.checkClamp15OnTimeNotifications();
            triggerInvalidateNotifications();
            return true;
        case MessageTypeConditionChecker::SERVICE_ERROR:
            // An error changes nothing in the checker; it is only passed to diagnosis when
            // present.
            if (auto diagnosis = serviceStatusInterface_.lock()) {
                diagnosis->setServiceErrorStatus(transactionId,
                                                 static_cast<const ServiceErrorMessage&>(message).getServiceErrorEvent());
            }
            return true;
        case MessageTypeConditionChecker::CHANGED_TIMER_EXPIRED:
            switchOnOffChecker_.changedValidTimeExpired(
                static_cast<const ChangedTimerExpiredMessage&>(message).getNotificationId());
            triggerInvalidateNotifications();
            return true;
        default:
            // A type this module does not handle is reported as not processed.
            return false;
    }
}

// Sends the queued switch-offs in queue order, duplicates included.
void ConditionCheckerModuleImpl::triggerInvalidateNotifications() {
    if (invalidatedNotificationIds_.empty()) {
        return;
    }
    auto core = conditionMessageInterface_.lock();
    if (!core) {
        // Without the core the queue is kept, so the same switch-offs are tried again on the next
        // trigger.
        logCoreMissing();
        return;
    }
    const tq::TransactionId transactionId = getCurrentlyProcessedTransactionId();
    for (const unsigned int id : invalidatedNotificationIds_) {
        core->invalidateNotification(transactionId, id);
    }
    invalidatedNotificationIds_.clear();
}

// A switch-off of the id still waiting would reach the core after this switch-on and leave the
// core with the notification off while the checker has it on. Without the core, switch-off and
// switch-on are both lost, which leaves the core as it was: on.
void ConditionCheckerModuleImpl::flushPendingSwitchOffsOf(unsigned int id, ConditionMessageInterface* core) {
    // The queue is compacted in place and keeps the order of the ids left, e.g. [5, 7, 5, 9] with
    // id 5 sends two switch-offs of 5 and leaves [7, 9].
    const tq::TransactionId transactionId = getCurrentlyProcessedTransactionId();
    std::size_t kept = 0;
    for (const unsigned int pending : invalidatedNotificationIds_) {
        if (pending != id) {
            invalidatedNotificationIds_[kept++] = pending;
        } else if (core != nullptr) {
            core->invalidateNotification(transactionId, pending);
        }
    }
    invalidatedNotificationIds_.resize(kept);
}

void ConditionCheckerModuleImpl::validateNotification(unsigned int id) {
    auto core = conditionMessageInterface_.lock();
    // The flush comes before the core check, so without a core the id's queued switch-offs are
    // dropped along with this switch-on.
    flushPendingSwitchOffsOf(id, core.get());
    if (!core) {
        logCoreMissing();
        return;
    }
    core->validateNotification(getCurrentlyProcessedTransactionId(), id);
}

void ConditionCheckerModuleImpl::validateNotification(unsigned int id, std::vector<Parameter>& parameters) {
    auto core = conditionMessageInterface_.lock();
    flushPendingSwitchOffsOf(id, core.get());
    if (!core) {
        logCoreMissing();
        return;
    }
    core->validateNotification(getCurrentlyProcessedTransactionId(), id, parameters);
}

void ConditionCheckerModuleImpl::invalidateNotification(unsigned int id) {
    // Only queued; it is sent by triggerInvalidateNotifications after the message, or earlier by a
    // switch-on of the same id.
    invalidatedNotificationIds_.push_back(id);
}

void ConditionCheckerModuleImpl::updateParameter(Parameter& parameter) {
    auto core = conditionMessageInterface_.lock();
    if (!core) {
        logCoreMissing();
        return;
    }
    core->updateParameter(getCurrentlyProcessedTransactionId(), parameter);
}

void ConditionCheckerModuleImpl::startClampTimer(std::chrono::milliseconds duration) {
    // The expiry enqueues a high-priority CLAMP15_ON_TIMER carrying the transaction id that was
    // current when the timer started; a module already gone receives nothing.
    clampTimer_.start(duration, [module = weak_from_this(), transactionId = getCurrentlyProcessedTransactionId()] {
        if (auto self = module.lock()) {
            self->enqueue(std::make_unique<tq::Message<MessageTypeConditionChecker>>(
                MessageTypeConditionChecker::CLAMP15_ON_TIMER, tq::MessagePriority::HIGH, transactionId));
        }
    });
}

void ConditionCheckerModuleImpl::changedTriggered(unsigned int id, unsigned char index,
                                                  std::chrono::milliseconds validTime) {
    // The expiry message carries the id, index and valid time given here, plus the transaction id
    // that was current when the timer started.
    changedTimer_.start(validTime, [module = weak_from_this(), transactionId = getCurrentlyProcessedTransactionId(), id,
                                    index, validTime] {
        if (auto self = module.lock()) {
            auto message = std::make_unique<ChangedTimerExpiredMessage>(id, index, validTime);
            message->setTransactionId(transactionId);
            self->enqueue(std::move(message));
        }
    });
}

std::optional<bool> ConditionCheckerModuleImpl::getClamp15FromUpdate(
    const std::shared_ptr<std::vector<ClampControl_Clamps>>& data) {
    // A null update, or one without a clamp of type 1, yields an unknown state.
    if (!data) {
        return std::nullopt;
    }
    for (const ClampControl_Clamps& clamp : *data) {
        if (clamp.type == 1u) {
            // The first entry of type 1 decides the state; any later ones are ignored.
            return clamp.isSwitchedOn;
        }
    }
    return std::nullopt;
}

void ConditionCheckerModuleImpl::setClamp15State(std::optional<bool> state) {
    // The first call after construction or reinitialisation always reports, even an unknown state;
    // after that, only changes are reported, e.g. unknown then true reports twice, while true then
    // true reports once.
    if (clamp15StateReported_ && state == clamp15State_) {
        return;
    }
    clamp15StateReported_ = true;
    clamp15State_ = state;
    if (auto diagnosis = serviceStatusInterface_.lock()) {
        std::optional<bool> reported = clamp15State_;  // the receiver may not change the cache
        diagnosis->setClamp15Status(getCurrentlyProcessedTransactionId(), reported);
    }
}

void ConditionCheckerModuleImpl::logCoreMissing() const {
    TQ_LOG_ERROR(*this) << "ConditionMessageInterface is null";
}

}  // namespace qev
