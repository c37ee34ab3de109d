/*
 * Runs diagnosis on the module's own message queue: outside calls and service callbacks become
 * typed messages that are enqueued, and processMessage handles them on the module thread. Each
 * handler updates the missing, error or implausible set, passes the set to its identifier service
 * and sets the DTC status of the matching monitor service. A fault is only reported while clamp 15
 * has counted as on for at least CLAMP15_GATE. The custom* lifecycle hooks create nine services
 * from the factory, then start, stop, reinitialise and shut them down in the fixed order of
 * servicesInOrder.
 */
#include "DiagnosisModule/DiagnosisModuleImpl.h"

#include "CoreModule/ConditionMessageInterface.h"
#include "DiagnosisModule/Clamp15StatusUpdateMessage.h"
#include "DiagnosisModule/Clamp15TimerExpiredMessage.h"
#include "DiagnosisModule/CodedAssemblyMessage.h"
#include "DiagnosisModule/DiagnosisServiceFactoryBase.h"
#include "DiagnosisModule/ServiceErrorMessage.h"
#include "DiagnosisModule/ServiceImplausibleMessage.h"
#include "DiagnosisModule/ServiceTimeoutMessage.h"
#include "DiagnosisModule/WarnIdTriggerDataMessage.h"
#include "DiagnosisModule/service/DiagnosticDataDistribution/DiagnosticDataDistributionService.h"
#include "DiagnosisModule/service/DiagnosticMonitorService.h"
#include "DiagnosisModule/service/MeasurementErrorService.h"
#include "DiagnosisModule/service/MeasurementImplausibleService.h"
#include "DiagnosisModule/service/MeasurementServiceNotAvailableService.h"
#include "DiagnosisModule/service/RoutineWarnIdTriggerService.h"
#include "PersistencyModule/ServiceConfigurationInterface.h"

#include <utility>

namespace qev::diag {

using tq::log::LogLevel;

namespace {

/// Runs `step` on each service in order until one returns false; false then.
template <class Step>
bool chain(const std::vector<tq::Service*>& services, Step step) {
    // The chain stops at the first service that fails, so later services are not touched at all;
    // an empty list gives true.
    for (tq::Service* service : services) {
        if (!step(*service)) {
            return false;
        }
    }
    return true;
}

}  // namespace

DiagnosisModuleImpl::DiagnosisModuleImpl(Clamp15State::Now now) : clamp15_(std::move(now)) {}

DiagnosisModuleImpl::~DiagnosisModuleImpl() {
    // The thread is stopped before the timer is detached, so no queued message is processed while
    // the timer is taken apart.
    stopThread();
    clamp15Timer_.detach();
}

void DiagnosisModuleImpl::setTimerManager(std::shared_ptr<tq::TimerManagerBase> timerManager) {
    timerManager_ = std::move(timerManager);
    clamp15Timer_.setTimerManager(timerManager_);
    // Before createServices has run there is no client yet; it gets the timer manager when it is
    // created.
    if (distributionClient_) {
        distributionClient_->setTimerManager(timerManager_);
    }
}

void DiagnosisModuleImpl::setDiagnosisServiceFactory(std::shared_ptr<DiagnosisServiceFactoryBase> factory) {
    factory_ = std::move(factory);
}

void DiagnosisModuleImpl::setConditionMessageInterface(std::weak_ptr<ConditionMessageInterface> core) {
    core_ = std::move(core);
}

void DiagnosisModuleImpl::setServiceConfigurationInterface(std::weak_ptr<ServiceConfigurationInterface> configuration) {
    configuration_ = std::move(configuration);
}

std::weak_ptr<ServiceStatusInterface> DiagnosisModuleImpl::getServiceStatusInterface() {
    // shared_from_this only works while the module is owned by a shared_ptr, as
    // createDiagnosisModule provides.
    return std::static_pointer_cast<ServiceStatusInterface>(shared_from_this());
}

tq::TransactionId DiagnosisModuleImpl::setServiceTimeoutStatus(tq::TransactionId id,
                                                               const tq::ServiceTimeoutEvent& event) {
    auto message = std::make_unique<ServiceTimeoutMessage>(event);
    message->setTransactionId(id);
    // Each status call only enqueues and returns the queue's transaction id; the sets change
    // later, in processMessage.
    return enqueue(std::move(message));
}

tq::TransactionId DiagnosisModuleImpl::setServiceImplausibleStatus(tq::TransactionId id,
                                                                   const tq::ServiceImplausibleEvent& event) {
    auto message = std::make_unique<ServiceImplausibleMessage>(event);
    message->setTransactionId(id);
    return enqueue(std::move(message));
}

tq::TransactionId DiagnosisModuleImpl::setServiceErrorStatus(tq::TransactionId id, const tq::ServiceErrorEvent& event) {
    auto message = std::make_unique<ServiceErrorMessage>(event);
    message->setTransactionId(id);
    return enqueue(std::move(message));
}

tq::TransactionId DiagnosisModuleImpl::setClamp15Status(tq::TransactionId id, std::optional<bool>& state) {
    auto message = std::make_unique<Clamp15StatusUpdateMessage>(state);
    message->setTransactionId(id);
    return enqueue(std::move(message));
}

tq::TransactionId DiagnosisModuleImpl::enqueueClamp15TimerExpiredMessage(tq::TransactionId id) {
    auto message = std::make_unique<Clamp15TimerExpiredMessage>();
    message->setTransactionId(id);
    return enqueue(std::move(message));
}

bool DiagnosisModuleImpl::checkRequiredInterfaces() {
    // All five dependencies are needed; the two interfaces are held weakly, so one counts as
    // missing once its owner is gone.
    return !core_.expired() && !configuration_.expired() && logger() && factory_ && timerManager_;
}

std::vector<tq::Service*> DiagnosisModuleImpl::servicesInOrder() const {
    return {routine_.get(),         errorIdentifier_.get(), implausibleIdentifier_.get(),
            missingIdentifier_.get(), registryMonitor_.get(), missingMonitor_.get(),
            errorMonitor_.get(),    implausibleMonitor_.get(), distributionClient_.get()};
}

bool DiagnosisModuleImpl::customInitialize() {
    unsigned int initialTimeoutMs = DEFAULT_INITIAL_TIMEOUT_MS;
    unsigned int generalTimeoutMs = DEFAULT_GENERAL_TIMEOUT_MS;
    // Without a configuration the default timeouts are used, and initialisation goes on after the
    // error is logged.
    if (auto configuration = configuration_.lock()) {
        initialTimeoutMs = configuration->getServiceInitialTimeout();
        generalTimeoutMs = configuration->getServiceGeneralTimeout();
    } else {
        TQ_LOG_ERROR(*this) << "ServiceConfigurationInterface expired";
    }
    bool initialized = true;
    createServices(initialTimeoutMs, generalTimeoutMs, initialized);
    return initialized;
}

// Each service is set up right after it is created and initialised right after its set-up, as
// long as every service before it initialised; the later ones are still created and set up.
void DiagnosisModuleImpl::createServices(unsigned int initialTimeoutMs, unsigned int generalTimeoutMs,
                                         bool& initialized) {
    // Once one service fails to initialise, `initialized` stays false and the later services are
    // configured but no longer initialised.
    auto setUp = [this, &initialized](tq::Service& service, auto&& configure) {
        service.setLogger(logger());
        configure();
        if (initialized) {
            initialized = service.initialize();
        }
    };
    auto nothing = [] {};
    // Callbacks capture a weak pointer so that the services do not keep the module alive; once the
    // module is gone, a callback that fires does nothing.
    const std::weak_ptr<DiagnosisModuleImpl> module = weak_from_this();

    routine_ = factory_->createRoutineWarnIdTriggerService();
    setUp(*routine_, [&] {
        // Answered once the modules' queues have caught up: a tester faster than the engine waits.
        routine_->setRoutineWarnIdTriggerDataCallback(
            [module](RoutineWarnIdTriggerData data, RoutineWarnIdTriggerService::Answer answer) {
                auto self = module.lock();
                // The tester is answered false at once when the module is gone or the queue
                // returned an invalid transaction id, so the answer never waits on a message that
                // will not be processed.
                if (!self || !self->enqueue(std::make_unique<WarnIdTriggerDataMessage>(data)).isValid()) {
                    answer(false);
                    return;
                }
                self->whenCaughtUp([answer = std::move(answer)] { answer(true); });
            });
    });
    errorIdentifier_ = factory_->createMeasurementErrorService();
    setUp(*errorIdentifier_, nothing);
    implausibleIdentifier_ = factory_->createMeasurementImplausibleService();
    setUp(*implausibleIdentifier_, nothing);
    missingIdentifier_ = factory_->createMeasurementServiceNotAvailableService();
    setUp(*missingIdentifier_, nothing);
    registryMonitor_ = factory_->createDiagnosticMonitorRegistryNotAttainableService();
    setUp(*registryMonitor_, nothing);
    missingMonitor_ = factory_->createDiagnosticMonitorServiceNotAvailableService();
    setUp(*missingMonitor_, nothing);
    errorMonitor_ = factory_->createDiagnosticMonitorErrorService();
    setUp(*errorMonitor_, nothing);
    implausibleMonitor_ = factory_->createDiagnosticMonitorImplausibleService();
    setUp(*implausibleMonitor_, nothing);
    distributionClient_ = factory_->createDiagnosticDataDistributionService();
    setUp(*distributionClient_, [&] {
        distributionClient_->setTimerManager(timerManager_);
        distributionClient_->setGeneralServiceTimeout(generalTimeoutMs);
        distributionClient_->setInitialServiceTimeout(initialTimeoutMs);
        // Callbacks are installed before the client's initialize, which runs right after this
        // configure step.
        installClientCallbacks();
    });
}

void DiagnosisModuleImpl::installClientCallbacks() {
    const std::weak_ptr<DiagnosisModuleImpl> module = weak_from_this();
    distributionClient_->setTimeoutCallback([module](const tq::ServiceTimeoutEvent& event) {
        if (auto self = module.lock()) {
            // Timeout events carry no transaction id of their own, so an empty TransactionId is
            // enqueued.
            self->setServiceTimeoutStatus(tq::TransactionId{}, event);
        }
    });
    distributionClient_->setImplausibleCallback(
        [module](const tq::TransactionId& id, const tq::ServiceImplausibleEvent& event) {
            if (auto self = module.lock()) {
                self->setServiceImplausibleStatus(id, event);
            }
        });
    distributionClient_->setErrorCallback([module](const tq::TransactionId& id, const tq::ServiceErrorEvent& event) {
        if (auto self = module.lock()) {
            self->setServiceErrorStatus(id, event);
        }
    });
    distributionClient_->setSwcCodedCallback([module](bool coded) {
        if (auto self = module.lock()) {
            // The coded flag is not applied here but on the module thread, when the
            // CODED_ASSEMBLY_CHANGED message is processed.
            self->enqueue(std::make_unique<CodedAssemblyMessage>(coded));
        }
    });
}

bool DiagnosisModuleImpl::customStart() {
    return chain(servicesInOrder(), [](tq::Service& service) { return service.start(); });
}

bool DiagnosisModuleImpl::customStop() {
    // The clamp-15 timer is stopped first so that it cannot enqueue an expiry while the services
    // stop.
    clamp15Timer_.stop();
    return chain(servicesInOrder(), [](tq::Service& service) { return service.stop(); });
}

bool DiagnosisModuleImpl::customReinitialize() {
    const bool reinitialized = chain(servicesInOrder(), [](tq::Service& service) { return service.reinitialize(); });
    // The identifiers emptied their copies, while the sets keep what is still missing or failing.
    missingIdentifier_->setServiceStatus(missingServices_);
    errorIdentifier_->setServiceStatus(errorMethods_);
    implausibleIdentifier_->setServiceStatus(implausibleMethods_);
    const bool coded = distributionClient_->isSwcCoded();
    errorIdentifier_->setCodingAssembly(coded);
    implausibleIdentifier_->setCodingAssembly(coded);
    missingIdentifier_->setCodingAssembly(coded);
    registryMonitor_->setCodingAssembly(coded);
    missingMonitor_->setCodingAssembly(coded);
    errorMonitor_->setCodingAssembly(coded);
    implausibleMonitor_->setCodingAssembly(coded);
    // After reinitialisation clamp 15 counts as off, so DTCs stay unreported until a new status
    // arrives and the gate passes again.
    clamp15_.reset();
    return reinitialized;
}

bool DiagnosisModuleImpl::customShutdown() {
    std::vector<tq::Service*> offered = servicesInOrder();
    // servicesInOrder lists the distribution client last, so pop_back takes exactly that client
    // out of the chain.
    offered.pop_back();  // the distribution client goes last, and only after the others
    const bool shutDown = chain(offered, [](tq::Service& service) { return service.shutdown(); });
    routine_.reset();
    errorIdentifier_.reset();
    implausibleIdentifier_.reset();
    missingIdentifier_.reset();
    registryMonitor_.reset();
    missingMonitor_.reset();
    errorMonitor_.reset();
    implausibleMonitor_.reset();
    // Through &&, the client is only shut down when every other service shut down; the other
    // services are released either way.
    return shutDown && distributionClient_->shutdown();
}

bool DiagnosisModuleImpl::faultPresent(bool setNotEmpty) const {
    // For example, with a non-empty set but clamp 15 on for less than CLAMP15_GATE, the DTC is set
    // to false.
    return setNotEmpty && clamp15_.isClamp15ConsideredOnForLongerThan(CLAMP15_GATE);
}

template <class Set, class Identifier>
void DiagnosisModuleImpl::passOn(bool changed, const Set& set, Identifier& identifier,
                                 DiagnosticMonitorService& monitor) const {
    // Identifier and monitor are only touched when the set reported a change.
    if (!changed) {
        return;
    }
    identifier.setServiceStatus(set);
    monitor.setDtcStatus(faultPresent(!set.getRecords().empty()));
}

bool DiagnosisModuleImpl::processMessage(tq::Message<MessageTypeDiagnosis>& message) {
    switch (message.getMessageType()) {
        case MessageTypeDiagnosis::WARN_ID_TRIGGER_ROUTINE:
            // Each cast relies on the message type tag matching the class that was enqueued for
            // it.
            processRoutineData(static_cast<const WarnIdTriggerDataMessage&>(message).getRoutineData());
            return true;
        case MessageTypeDiagnosis::SERVICE_TIMEOUT: {
            const bool changed = missingServices_.setServiceTimeoutStatus(
                static_cast<const ServiceTimeoutMessage&>(message).getTimeoutEvent());
            passOn(changed, missingServices_, *missingIdentifier_, *missingMonitor_);
            return true;
        }
        case MessageTypeDiagnosis::SERVICE_IMPLAUSIBLE: {
            const bool changed = implausibleMethods_.setServiceImplausibleStatus(
                static_cast<const ServiceImplausibleMessage&>(message).getServiceImplausibleEvent());
            passOn(changed, implausibleMethods_, *implausibleIdentifier_, *implausibleMonitor_);
            return true;
        }
        case MessageTypeDiagnosis::SERVICE_ERROR: {
            const bool changed = errorMethods_.setServiceErrorStatus(
                static_cast<const ServiceErrorMessage&>(message).getServiceErrorEvent());
            passOn(changed, errorMethods_, *errorIdentifier_, *errorMonitor_);
            return true;
        }
        case MessageTypeDiagnosis::CODED_ASSEMBLY_CHANGED: {
            const bool coded = static_cast<const CodedAssemblyMessage&>(message).isSwcCoded();
            registryMonitor_->setCodingAssembly(coded);
            missingIdentifier_->setCodingAssembly(coded);
            missingMonitor_->setCodingAssembly(coded);
            errorIdentifier_->setCodingAssembly(coded);
            errorMonitor_->setCodingAssembly(coded);
            implausibleIdentifier_->setCodingAssembly(coded);
            implausibleMonitor_->setCodingAssembly(coded);
            return true;
        }
        case MessageTypeDiagnosis::CLAMP15_STATUS_UPDATE:
            processClamp15Status(static_cast<const Clamp15StatusUpdateMessage&>(message).getClamp15Status());
            return true;
        case MessageTypeDiagnosis::CLAMP15_TIMER_EXPIRED:
            processClamp15TimerExpired();
            return true;
        default:
            // Any other type is left unhandled and reported as false.
            return false;
    }
}

void DiagnosisModuleImpl::processRoutineData(const RoutineWarnIdTriggerData& data) {
    auto core = core_.lock();
    if (!core) {
        return;
    }
    // The transaction id of the routine message is forwarded, so the core's validations belong to
    // it.
    const tq::TransactionId transactionId = getCurrentlyProcessedTransactionId();
    const std::pair<std::uint16_t, std::uint8_t> entries[] = {
        {data.notificationId1, data.action1}, {data.notificationId2, data.action2}, {data.notificationId3, data.action3}};
    for (const auto& [id, action] : entries) {
        // Each of the three slots is handled on its own; empty slots and actions other than
        // SWITCH_ON or SWITCH_OFF are skipped.
        if (id == RoutineWarnIdTriggerData::NO_ENTRY) {
            continue;
        }
        if (action == RoutineWarnIdTriggerData::SWITCH_ON) {
            core->validateNotification(transactionId, id);
        } else if (action == RoutineWarnIdTriggerData::SWITCH_OFF) {
            core->invalidateNotification(transactionId, id);
        }
    }
}

void DiagnosisModuleImpl::processClamp15Status(std::optional<bool> status) {
    // Only a switch between counting as off and on goes further; a repeated status, or on changing
    // to unknown, leaves the timer running.
    if (!clamp15_.setClamp15Status(status)) {
        return;
    }
    // An explicit off is the only way to count as off, so every monitor's DTC is cleared at once
    // and the pending timer is cancelled.
    if (status.has_value() && !*status) {
        clamp15Timer_.stop();
        errorMonitor_->setDtcStatus(false);
        implausibleMonitor_->setDtcStatus(false);
        missingMonitor_->setDtcStatus(false);
        registryMonitor_->setDtcStatus(false);
        return;
    }
    clamp15Timer_.setTimerCallback(
        [module = weak_from_this(), transactionId = getCurrentlyProcessedTransactionId()](unsigned int) {
            if (auto self = module.lock()) {
                self->enqueueClamp15TimerExpiredMessage(transactionId);
            }
        });
    // Each switch to on restarts the timer with the full gate.
    clamp15Timer_.setDuration(CLAMP15_GATE);
    clamp15Timer_.start();
}

void DiagnosisModuleImpl::processClamp15TimerExpired() {
    // An expiry that was already queued when clamp 15 went off, or before the gate had passed,
    // changes nothing.
    if (!clamp15_.isClamp15ConsideredOnForLongerThan(CLAMP15_GATE)) {
        return;
    }
    errorMonitor_->setDtcStatus(errorMethods_.getErrorServiceMethodsCount() != 0);
    implausibleMonitor_->setDtcStatus(implausibleMethods_.getImplausibleServiceMethodsCount() != 0);
    missingMonitor_->setDtcStatus(missingServices_.getMissingServicesCount() != 0);
    // The registry monitor is always cleared here, while the other three report whether their set
    // still holds entries.
    registryMonitor_->setDtcStatus(false);
}

}  // namespace qev::diag

namespace qev {

std::shared_ptr<DiagnosisModuleInterface> createDiagnosisModule() {
    // The module is created with the default steady clock and is owned by a shared_ptr, which its
    // weak_from_this and shared_from_this calls need.
    return std::make_shared<diag::DiagnosisModuleImpl>();
}

}  // namespace qev
