/*
 * Connects the trigger notification service provider with the core and the notification map.
 * Client requests that the delegate decides reach the module through its OVQInput methods, which
 * either answer at once from the caches or put a message on the module's queue; processMessage
 * later runs each message on the module thread and calls the core. The core's results
 * (presentation states, confirmations, switch-offs) arrive through the enqueue methods and come
 * back as queue messages that update the notification cache or settle the delegate's pending
 * deletions. Two start-and-forget timers also turn their expiries into queue messages.
 * customInitialize needs the logger, timer manager and interfaces wired first, and customStop
 * answers pending deletions before the provider stops.
 */
#include "TriggerNotificationModule/TriggerNotificationModuleImpl.h"

#include "CoreModule/ConditionMessageInterface.h"
#include "PersistencyModule/NotificationMapInterface.h"
#include "TriggerNotificationModule/CheckParamRefTimerDurationExpiredMessage.h"
#include "CoreModule/EscapedText.h"
#include "CoreModule/HexId.h"
#include "TriggerNotificationModule/HexText.h"
#include "TriggerNotificationModule/NotificationCreateMessage.h"
#include "TriggerNotificationModule/NotificationDeleteMessage.h"
#include "TriggerNotificationModule/NotificationInvalidatedMessage.h"
#include "TriggerNotificationModule/ParameterMapping.h"
#include "TriggerNotificationModule/ParameterUpdateMessage.h"
#include "TriggerNotificationModule/PresentationStateChangedMessage.h"
#include "TriggerNotificationModule/provider/Notification.h"
#include "TriggerNotificationModule/provider/NotificationsUpdater.h"
#include "TriggerNotificationModule/provider/Parameter.h"
#include "TriggerNotificationModule/provider/TriggerNotificationEnums.h"
#include "TriggerNotificationModule/provider/detail/ReadyFuture.h"


#include <algorithm>
#include <stdexcept>

namespace qev {

namespace {

using kpx::services::ovq::internal::datatypes::UUID;
using kpx::services::ovq::triggernotification::PresentationStates_t;
using kpx::services::ovq::triggernotification::provider::detail::readyFuture;

// Sentinel for "no global notification id": each id starts as this value and keeps it when the map
// is gone or has no mapping, and callers compare against it.
constexpr std::uint32_t NO_NOTIFICATION_ID = 0xFFFFFFFF;
// A parameter reference is valid only when its instance and resource ids equal these two and its
// service id equals serviceId_; see processCheckParameterValidity.
constexpr std::uint16_t PARAMETER_INSTANCE_ID = 1;
constexpr std::uint16_t PARAMETERS_RESOURCE_ID = 1;
// Instance specifier under which createProvider asks the factory for the service instance.
constexpr const char* INSTANCE_SPECIFIER = "TriggerNotification_ProvidedSomeipServiceInstance";

}  // namespace

// Takes the process-wide Ovq instance and, from it, the provider factory for the default thread
// model; the provider itself is created only in customInitialize.
TriggerNotificationModuleImpl::TriggerNotificationModuleImpl()
    : ovq_(kpx::services::ovq::internal::datatypes::Ovq::getInstance()),
      providerFactory_(ovq_.getProviderFactory<kpx::services::ovq::internal::datatypes::kDefaultThreadModel>()) {}

// The module thread uses the provider and the wiring: end it before they go.
TriggerNotificationModuleImpl::~TriggerNotificationModuleImpl() { stopThread(); }

// Keeps its own copy of the generator for nextTransactionId and also hands it on to the base
// module.
void TriggerNotificationModuleImpl::setTransactionIdGenerator(std::shared_ptr<tq::TransactionIdGenerator> generator) {
    generator_ = generator;
    RunnableModule::setTransactionIdGenerator(std::move(generator));
}

// Both timers get this manager in customInitialize, so it must be set before that;
// checkRequiredInterfaces refuses a null one.
void TriggerNotificationModuleImpl::setTimerManager(std::shared_ptr<tq::TimerManagerBase> timerManager) {
    timerManager_ = std::move(timerManager);
}

// Returns this module as the result interface; the temporary shared_ptr converts to a weak_ptr, so
// the caller does not keep the module alive. shared_from_this needs the module to be owned by a
// shared_ptr, as createTriggerNotificationModule arranges.
std::weak_ptr<NotificationTriggerResultInterface> TriggerNotificationModuleImpl::getNotificationTriggerResultInterface() {
    return std::shared_ptr<NotificationTriggerResultInterface>(shared_from_this());
}

void TriggerNotificationModuleImpl::setNotificationMapInterface(std::weak_ptr<NotificationMapInterface> triggerKeys) {
    triggerMap_ = std::move(triggerKeys);
}

void TriggerNotificationModuleImpl::setConditionMessageInterface(std::weak_ptr<ConditionMessageInterface> core) {
    core_ = std::move(core);
}

// A logger, a live core, a live notification map and a timer manager must all be present. The
// interfaces are only checked for expiry here and can still expire later, which lockCore and the
// other lock sites handle.
bool TriggerNotificationModuleImpl::checkRequiredInterfaces() {
    return logger() && !core_.expired() && !triggerMap_.expired() && timerManager_;
}

tq::TransactionId TriggerNotificationModuleImpl::nextTransactionId() const {
    // Without a generator the requests go under the invalid id, which the queue then keeps.
    return generator_ ? generator_->createTransactionId() : tq::TransactionId();
}

// The old provider is dropped first, so its service instance is gone before a new one is created
// under the same instance specifier; the listener receives the provider's own reports.
void TriggerNotificationModuleImpl::createProvider() {
    provider_.reset();
    provider_ = std::make_unique<Provider>(
        providerFactory_.createServiceInstance<kpx::services::ovq::triggernotification::TriggerNotification>(
            listener_, INSTANCE_SPECIFIER));
}

// The order matters. The timers need the manager before any expiry is started, the provider must
// exist before serve hands its caches to the delegate, and the delegate needs its logger and
// OVQInput before it serves requests.
bool TriggerNotificationModuleImpl::customInitialize() {
    listener_.setLogger(logger());
    checkParamRefTimer_.setTimerManager(timerManager_);
    deletionTimeoutTimer_.setTimerManager(timerManager_);
    createProvider();
    delegate_.setLogger(logger());
    delegate_.setOvqInput(std::shared_ptr<OVQInput>(shared_from_this()));
    delegate_.serve(provider_->getNotifications(), provider_->getParameters());
    return true;
}

// A new provider replaces the old one, and serve switches the delegate to the new caches; the
// logger, timers and OVQInput stay as customInitialize set them.
bool TriggerNotificationModuleImpl::customReinitialize() {
    createProvider();
    delegate_.serve(provider_->getNotifications(), provider_->getParameters());
    return true;
}

// A runtime_error from the provider's start is logged and reported as a failed start instead of
// propagating out of the module.
bool TriggerNotificationModuleImpl::customStart() {
    try {
        provider_->start();
    } catch (const std::runtime_error& error) {
        TQ_LOG_ERROR(*this) << error.what();
        return false;
    }
    return true;
}

bool TriggerNotificationModuleImpl::customStop() {
    // Pending deletions are answered before the service goes away.
    const bool stopped = delegate_.stop();
    // The provider is stopped whatever the delegate reports; only the delegate's result is
    // returned.
    provider_->stop();
    return stopped;
}

// Locks the core for one call; a null result is already logged here, so callers only return.
std::shared_ptr<ConditionMessageInterface> TriggerNotificationModuleImpl::lockCore() const {
    auto core = core_.lock();
    if (!core) {
        TQ_LOG_ERROR(*this) << "ConditionMessageInterface is null";
    }
    return core;
}

// Runs on the module thread for each dequeued message. Each known type tag selects the downcast to
// its message class, and false means the type is not this module's. The expiry of the
// parameter-reference check goes straight to the delegate, together with the current caches.
bool TriggerNotificationModuleImpl::processMessage(tq::Message<MessageTypeTriggerNotification>& message) {
    switch (message.getMessageType()) {
        case MessageTypeTriggerNotification::NOTIFICATION_CREATE:
            processCreateNotification(static_cast<const NotificationCreateMessage&>(message));
            return true;
        case MessageTypeTriggerNotification::NOTIFICATION_DELETE:
            processDeleteNotification(static_cast<const NotificationDeleteMessage&>(message));
            return true;
        case MessageTypeTriggerNotification::PARAMETER_UPDATE:
            processUpdateParameter(static_cast<const ParameterUpdateMessage&>(message));
            return true;
        case MessageTypeTriggerNotification::PRESENTATION_STATE_CHANGED:
            processChangedPresentationState(static_cast<const PresentationStateChangedMessage&>(message));
            return true;
        case MessageTypeTriggerNotification::NOTIFICATION_INVALIDATED:
            processNotificationIsInvalid(static_cast<const NotificationInvalidatedMessage&>(message));
            return true;
        case MessageTypeTriggerNotification::CHECK_PARAM_REF_TIMER_DURATION_EXPIRED:
            delegate_.processDeleteParameter(
                provider_->getNotifications(), provider_->getParameters(),
                static_cast<const CheckParamRefTimerDurationExpiredMessage&>(message).getParameterUUIDs());
            return true;
        default:
            return false;
    }
}

// Asks the core to validate a client-created notification under this message's transaction id, so
// the core's answer can be matched to it. A message without a global id is dropped with a warning,
// and an empty parameter list selects the overload without parameters.
void TriggerNotificationModuleImpl::processCreateNotification(const NotificationCreateMessage& message) {
    TQ_LOG_VERBOSE(*this) << "processCreateNotification";
    const auto id = message.getGlobalID();
    if (id == NO_NOTIFICATION_ID) {
        TQ_LOG_WARN(*this) << "No global ID found";
        return;
    }
    auto parameters = message.getParameters();
    auto core = lockCore();
    if (!core) {
        return;
    }
    const auto txid = getCurrentlyProcessedTransactionId();
    if (parameters.empty()) {
        TQ_LOG_VERBOSE(*this) << "processCreateNotification: create without parameter";
        core->validateNotification(txid, id);
    } else {
        TQ_LOG_VERBOSE(*this) << "processCreateNotification: create with parameter";
        core->validateNotification(txid, id, parameters);
    }
}

// Maps the client source and internal id to a global id through the notification map, then asks
// the core to switch that notification off. If the map is gone or has no mapping, nothing is sent.
void TriggerNotificationModuleImpl::processDeleteNotification(const NotificationDeleteMessage& message) {
    std::uint32_t id = NO_NOTIFICATION_ID;
    if (auto triggerMap = triggerMap_.lock()) {
        id = triggerMap->mapNotificationId(message.getSource(), message.getInternalId());
    }
    if (id == NO_NOTIFICATION_ID) {
        TQ_LOG_WARN(*this) << "No global ID found - invalidation not possible";
        return;
    }
    if (auto core = lockCore()) {
        core->invalidateNotification(getCurrentlyProcessedTransactionId(), id);
    }
}

// Passes the mapped parameter on to the core under the message's transaction id; without a core
// the update is dropped.
void TriggerNotificationModuleImpl::processUpdateParameter(const ParameterUpdateMessage& message) {
    auto parameter = message.getParameter();
    if (auto core = lockCore()) {
        core->updateParameter(getCurrentlyProcessedTransactionId(), parameter);
    }
}

// Finds the cache key of the notification element whose client id and internal id map to the given
// global id, by a linear scan in which the first match wins. Returns the nil UUID when the map is
// gone or no element matches.
UUID TriggerNotificationModuleImpl::getUUIDfromNotificationID(std::uint32_t notificationId) const {
    auto triggerMap = triggerMap_.lock();
    if (!triggerMap) {
        TQ_LOG_ERROR(*this) << "NotificationMapInterface is null";
        return UUID::nil();
    }
    // auto copies the element list out of the cache's result, so the scan runs on a snapshot.
    const auto elements = provider_->getNotifications().getElements().elements;
    for (const auto& element : elements) {
        if (element && triggerMap->mapNotificationId(element->clientId(), element->internalNotificationId()) ==
                           notificationId) {
            TQ_LOG_VERBOSE(*this) << "getUUIDfromNotificationID equal";
            return element->id();
        }
    }
    return UUID::nil();
}

namespace {

// The service's presentation states carry the model's numbers, so that a state maps by its value.
constexpr bool sameNumber(PresentationStates_t service, PresentationStateAndConfirmation model) {
    return static_cast<unsigned>(service) == static_cast<unsigned>(model);
}
using Model = PresentationStateAndConfirmation;
// Checked at compile time: if either enum is renumbered, the cast in
// processChangedPresentationState would map to the wrong state, and this assertion fails the build
// instead.
static_assert(sameNumber(PresentationStates_t::initialized, Model::INITIALIZED) &&
              sameNumber(PresentationStates_t::started, Model::STARTED) &&
              sameNumber(PresentationStates_t::minimalShowTimeReached, Model::MINIMAL_DURATION_REACHED) &&
              sameNumber(PresentationStates_t::shortenedShowTimeReached, Model::SHORTENED_DURATION_REACHED) &&
              sameNumber(PresentationStates_t::normalShowTimeReached, Model::NORMAL_DURATION_REACHED) &&
              sameNumber(PresentationStates_t::finished, Model::FINISHED) &&
              sameNumber(PresentationStates_t::postponed, Model::POSTPONED));

}  // namespace

// CONFIRMED is not a presentation state; it sets the element's confirmed flag instead. Any other
// value above postponed has no service counterpart and throws. Unknown notification ids are
// ignored. Each element found under the key gets its own updater, and apply hands the change to
// the cache.
void TriggerNotificationModuleImpl::processChangedPresentationState(const PresentationStateChangedMessage& message) {
    const auto state = message.getState();
    const bool confirmation = state == PresentationStateAndConfirmation::CONFIRMED;
    if (!confirmation && static_cast<unsigned>(state) > static_cast<unsigned>(PresentationStates_t::postponed)) {
        throw std::runtime_error("PresentationState '" + std::to_string(static_cast<unsigned>(state)) +
                                 "' not mapped to PresentationStates_t!");
    }
    if (!provider_) {
        return;
    }
    const auto uuid = getUUIDfromNotificationID(message.getNotificationId());
    if (uuid == UUID::nil()) {
        if (!confirmation) {
            TQ_LOG_VERBOSE(*this) << "processChangedPresentationState uuid: NoneUUID";
        }
        return;
    }
    if (confirmation) {
        TQ_LOG_VERBOSE(*this) << "processChangedPresentationState uuid: search";
    }
    auto& cache = provider_->getNotifications();
    for (auto& element : cache.getByKey(uuid).elements) {
        auto updater = cache.prepareUpdater(element);
        if (confirmation) {
            updater.setIsConfirmed(true);
        } else {
            updater.setPresentationState(static_cast<PresentationStates_t>(state));
        }
        updater.apply();
    }
}

// Handles both a switch-off reported by the core and a deletion time-out, which the timer enqueues
// with isTimeout set. Only ids that belong to a trigger notification are passed on to the delegate
// to settle a pending deletion.
void TriggerNotificationModuleImpl::processNotificationIsInvalid(const NotificationInvalidatedMessage& message) {
    const auto triggerMap = triggerMap_.lock();
    if (!triggerMap) {
        TQ_LOG_WARN(*this) << "processNotificationIsInvalid: NotificationMapInterface is not accessible";
        return;
    }
    const auto id = message.getNotificationId();
    // Every switch-off of the core comes here; one of a vehicle notification concerns no client.
    if (!triggerMap->isPartOfTriggerNotification(id)) {
        TQ_LOG_DEBUG(*this) << "processNotificationIsInvalid: The notificationId 0x" << hexText(id)
                            << " belongs to no trigger";
        return;
    }
    // false means the delegate applied no pending deletion for that request; the log reports this
    // as already deleted.
    if (!delegate_.processResponseDeleteRequest(message.getRequestTxnId(), message.isTimeout())) {
        TQ_LOG_VERBOSE(*this) << "processNotificationIsInvalid: The notificationId 0x" << hexText(id)
                              << " was already deleted";
    }
}

// Only enqueues the creation for the module thread and returns the fresh transaction id, which
// processCreateNotification later uses toward the core.
tq::TransactionId TriggerNotificationModuleImpl::enqueCreateNotification(std::uint32_t notificationId) {
    const auto txid = nextTransactionId();
    auto message = std::make_unique<NotificationCreateMessage>(notificationId);
    message->setTransactionId(txid);
    enqueue(std::move(message));
    TQ_LOG_VERBOSE(*this) << "EnqueCreateNotification: Successful.";
    return txid;
}

// Resolves the references to parameter elements now, on the caller's thread, and maps each one
// with the notification's id. If the lookup fails, finds nothing or returns any null element, the
// notification is still created, but without parameters. For example, with three references and a
// null second element, the one already mapped is discarded and the message carries none.
tq::TransactionId TriggerNotificationModuleImpl::enqueCreateNotification(
    std::uint32_t notificationId, const std::vector<ParameterReference>& references) {
    const auto txid = nextTransactionId();
    std::vector<UUID> keys;
    keys.reserve(references.size());
    for (const auto& reference : references) {
        keys.push_back(reference.key);
    }
    std::vector<Parameter> parameters;
    // Without a provider, a failed result with code 500 takes the place of the lookup, so the same
    // warning path is taken.
    const auto found = provider_ ? provider_->getParameters().getByKeys(keys)
                                 : kpx::services::ovq::internal::datatypes::Result<
                                       kpx::services::ovq::triggernotification::provider::ParametersCache>{500, {}};
    if (found.code != 0) {
        TQ_LOG_WARN(*this)
            << "EnqueCreateNotification: Unsuccessful Parameters obtention, creating Notification without "
               "Parameters instead.";
    } else if (found.elements.empty()) {
        TQ_LOG_WARN(*this)
            << "EnqueCreateNotification: No Parameters, creating Notification without Parameters instead.";
    } else {
        bool complete = true;
        for (const auto& element : found.elements) {
            if (!element) {
                complete = false;
                break;
            }
            parameters.push_back(parametersMapper(element, notificationId));
        }
        if (!complete) {
            parameters.clear();
            TQ_LOG_WARN(*this) << "EnqueCreateNotification: Null pointer Parameter received from OVQ, creating "
                                  "Notification without Parameters instead.";
            TQ_LOG_WARN(*this)
                << "EnqueCreateNotification: Invalid Parameters, creating Notification without Parameters "
                   "instead.";
        } else {
            TQ_LOG_VERBOSE(*this) << "EnqueCreateNotification: Successful Notification with Parameters.";
        }
    }
    auto message = std::make_unique<NotificationCreateMessage>(notificationId, std::move(parameters));
    message->setTransactionId(txid);
    enqueue(std::move(message));
    return txid;
}

// Only enqueues; the global id is looked up later, on the module thread, in
// processDeleteNotification.
tq::TransactionId TriggerNotificationModuleImpl::enqueDeleteNotification(const std::string& source,
                                                                         std::uint32_t internalId) {
    TQ_LOG_VERBOSE(*this) << "enqueDeleteNotification";
    const auto txid = nextTransactionId();
    auto message = std::make_unique<NotificationDeleteMessage>(source, internalId);
    message->setTransactionId(txid);
    enqueue(std::move(message));
    return txid;
}

// Sends a parameter change to the core only when the parameter exists and some notification
// element references it; the parameter is mapped with the global id of that element. The fresh
// transaction id is returned even when nothing is enqueued.
tq::TransactionId TriggerNotificationModuleImpl::enqueUpdateParameter(const ParameterReference& reference) {
    const auto txid = nextTransactionId();
    auto warn = [this](const char* text) { TQ_LOG_WARN(*this) << text; };
    if (!provider_) {
        warn("EnqueUpdateParameter: Unsuccessful. No Parameter exists in the Cache or unable to get.");
        return txid;
    }
    const auto found = provider_->getParameters().getByKey(reference.key);
    if (found.code != 0) {
        warn("EnqueUpdateParameter: Unsuccessful. No Parameter exists in the Cache or unable to get.");
        return txid;
    }
    if (found.elements.empty()) {
        warn("EnqueUpdateParameter: Unsuccessful. No Parameters received.");
        return txid;
    }
    if (!found.elements.front()) {
        warn("EnqueUpdateParameter: Unsuccessful. Null pointer Parameter received from OVQ.");
        return txid;
    }
    const auto notifications = provider_->getNotifications().getElements();
    if (notifications.code != 0) {
        warn("EnqueUpdateParameter: Unsuccessful update call to Core. No Notifications exists in the Cache or unable "
             "to get.");
        return txid;
    }
    std::uint32_t id = NO_NOTIFICATION_ID;
    // Null elements are skipped, and only the first element that references the key decides; later
    // ones are not examined.
    for (const auto& element : notifications.elements) {
        if (!element) {
            continue;
        }
        const auto& refs = element->parameter();
        const bool refers = std::any_of(refs.begin(), refs.end(),
                                        [&](const ParameterReference& ref) { return ref.key == reference.key; });
        if (refers) {
            TQ_LOG_VERBOSE(*this)
                << "EnqueUpdateParameter: A Notification contains this ParameterReference. Validating "
                   "the GlobalID.";
            // checkNotificationValidity returns an already-ready future, so get does not block. A
            // referencing element without a mapping ends the search with the sentinel id.
            id = checkNotificationValidity(element->clientId(), element->internalNotificationId()).get();
            break;
        }
    }
    if (id == NO_NOTIFICATION_ID) {
        warn("EnqueUpdateParameter: Unsuccessful update call to Core. No Notification contains a reference to this "
             "Parameter yet or an invalid one does.");
        return txid;
    }
    auto message = std::make_unique<ParameterUpdateMessage>(parametersMapper(found.elements.front(), id));
    message->setTransactionId(txid);
    enqueue(std::move(message));
    TQ_LOG_VERBOSE(*this) << "EnqueUpdateParameter: Successful. Parameter will be updated in Notification in Core.";
    return txid;
}

// Maps source and internal id to the global id at once and returns it in an already-satisfied
// future; the sentinel stands for "no map" or "no mapping".
ara::core::Future<std::uint32_t> TriggerNotificationModuleImpl::checkNotificationValidity(const std::string& source,
                                                                                          std::uint32_t internalId) {
    std::uint32_t id = NO_NOTIFICATION_ID;
    if (auto triggerMap = triggerMap_.lock()) {
        id = triggerMap->mapNotificationId(source, internalId);
    }
    if (id == NO_NOTIFICATION_ID) {
        TQ_LOG_WARN(*this) << "No global ID found for source = " << EscapedText{source}
                           << ", InternalID = " << internalId;
    } else {
        TQ_LOG_WARN(*this) << "Global ID found for source = " << EscapedText{source} << ", InternalID = " << internalId
                           << ": 0x" << HexId{id};
    }
    return readyFuture(id);
}

// Snapshot of all parameter elements. It is empty when there is no provider or the cache reports a
// non-zero code, so every reference then checks as invalid.
TriggerNotificationModuleImpl::ParameterElements TriggerNotificationModuleImpl::parameterElements() const {
    if (!provider_) {
        return {};
    }
    auto all = provider_->getParameters().getElements();
    if (all.code != 0) {
        return {};
    }
    return std::move(all.elements);
}

// A reference is valid when it names this service's parameters resource and some non-null element
// in the snapshot has its key. The loop does not stop at the first match, so duplicate keys only
// add log lines.
bool TriggerNotificationModuleImpl::processCheckParameterValidity(const ParameterReference& reference,
                                                                  const ParameterElements& elements) const {
    if (reference.serviceId != serviceId_ || reference.instanceId != PARAMETER_INSTANCE_ID ||
        reference.resourceId != PARAMETERS_RESOURCE_ID) {
        TQ_LOG_WARN(*this) << "ProviderDelegate Notification: Parameter Reference invalid";
        return false;
    }
    bool valid = false;
    for (const auto& element : elements) {
        if (element && element->id() == reference.key) {
            valid = true;
            TQ_LOG_VERBOSE(*this) << "ProviderDelegate Notification: valid Parameter Reference, UUID: "
                                  << kpx::services::ovq::internal::datatypes::ToString(reference.key);
        }
    }
    return valid;
}

// An empty list is valid; otherwise every reference must check valid, and all_of stops at the
// first invalid one.
ara::core::Future<bool> TriggerNotificationModuleImpl::checkParametersValidity(
    const std::vector<ParameterReference>& references) {
    if (references.empty()) {
        TQ_LOG_VERBOSE(*this) << "ProviderDelegate Notification: Notification has no parameters";
        return readyFuture(true);
    }
    // One snapshot of the cache serves every reference of the notification.
    const auto elements = parameterElements();
    const bool valid = std::all_of(references.begin(), references.end(), [&](const ParameterReference& ref) {
        return processCheckParameterValidity(ref, elements);
    });
    return readyFuture(valid);
}

// Takes a fresh snapshot of the cache for each single check.
ara::core::Future<bool> TriggerNotificationModuleImpl::checkParameterValidity(const ParameterReference& reference) {
    return readyFuture(processCheckParameterValidity(reference, parameterElements()));
}

void TriggerNotificationModuleImpl::startExpiryTimer(tq::StartAndForgetTimer& timer, std::uint32_t durationMs,
                                                     std::function<MessagePtr()> makeMessage) {
    // Labels the expiry with the request being handled now; an invalid id gets a fresh one.
    const auto txid = getCurrentlyProcessedTransactionId();
    // The callback holds only a weak pointer, so a timer that expires after the module is gone
    // enqueues nothing and does not keep the module alive.
    std::weak_ptr<TriggerNotificationModuleImpl> self = weak_from_this();
    timer.start(std::chrono::milliseconds(durationMs), [self, txid, makeMessage = std::move(makeMessage)] {
        if (auto module = self.lock()) {
            // The message is built at expiry, not at start, from the values captured in
            // makeMessage.
            auto message = makeMessage();
            message->setTransactionId(txid);
            module->enqueue(std::move(message));
        }
    });
}

// The parameter ids are copied into the callback, so the caller's vector may go away before the
// timer expires.
void TriggerNotificationModuleImpl::startCheckParameterReferenceTimer(std::uint32_t durationMs,
                                                                      const std::vector<tq::Uuid>& parameterIds) {
    startExpiryTimer(checkParamRefTimer_, durationMs, [parameterIds]() -> MessagePtr {
        return std::make_unique<CheckParamRefTimerDurationExpiredMessage>(parameterIds);
    });
}

// At expiry this enqueues the same message type that the core's switch-off produces, flagged as a
// time-out, so processNotificationIsInvalid settles the deletion either way.
void TriggerNotificationModuleImpl::startNotificationDeletionTimeoutTimer(std::uint32_t durationMs,
                                                                          tq::TransactionId requestTxnId,
                                                                          std::uint32_t notificationId) {
    startExpiryTimer(deletionTimeoutTimer_, durationMs, [requestTxnId, notificationId]() -> MessagePtr {
        return std::make_unique<NotificationInvalidatedMessage>(requestTxnId, notificationId, true);
    });
}

// Presentation results from the core come back as queue messages under the core's transaction id,
// so the cache is updated only on the module thread.
tq::TransactionId TriggerNotificationModuleImpl::enqueueResult(tq::TransactionId id, unsigned int notificationId,
                                                               PresentationStateAndConfirmation state) {
    auto message = std::make_unique<PresentationStateChangedMessage>(notificationId, state);
    message->setTransactionId(id);
    enqueue(std::move(message));
    return id;
}

tq::TransactionId TriggerNotificationModuleImpl::presentationInitialized(tq::TransactionId id, unsigned int notificationId) {
    return enqueueResult(id, notificationId, PresentationStateAndConfirmation::INITIALIZED);
}
tq::TransactionId TriggerNotificationModuleImpl::presentationStarted(tq::TransactionId id, unsigned int notificationId) {
    return enqueueResult(id, notificationId, PresentationStateAndConfirmation::STARTED);
}
tq::TransactionId TriggerNotificationModuleImpl::minimalPresentationShowtimeReached(tq::TransactionId id,
                                                                                    unsigned int notificationId) {
    return enqueueResult(id, notificationId, PresentationStateAndConfirmation::MINIMAL_DURATION_REACHED);
}
tq::TransactionId TriggerNotificationModuleImpl::shortenedPresentationShowtimeReached(tq::TransactionId id,
                                                                                      unsigned int notificationId) {
    return enqueueResult(id, notificationId, PresentationStateAndConfirmation::SHORTENED_DURATION_REACHED);
}
tq::TransactionId TriggerNotificationModuleImpl::normalPresentationShowtimeReached(tq::TransactionId id,
                                                                                   unsigned int notificationId) {
    return enqueueResult(id, notificationId, PresentationStateAndConfirmation::NORMAL_DURATION_REACHED);
}
tq::TransactionId TriggerNotificationModuleImpl::presentationFinished(tq::TransactionId id, unsigned int notificationId) {
    return enqueueResult(id, notificationId, PresentationStateAndConfirmation::FINISHED);
}
tq::TransactionId TriggerNotificationModuleImpl::presentationPostponed(tq::TransactionId id, unsigned int notificationId) {
    return enqueueResult(id, notificationId, PresentationStateAndConfirmation::POSTPONED);
}
tq::TransactionId TriggerNotificationModuleImpl::notificationConfirmed(tq::TransactionId id, unsigned int notificationId) {
    return enqueueResult(id, notificationId, PresentationStateAndConfirmation::CONFIRMED);
}
// The core's transaction id serves twice here: as the request id the delegate matches pending
// deletions against, and as the message's own id. isTimeout is false here.
tq::TransactionId TriggerNotificationModuleImpl::notificationInvalidated(tq::TransactionId id,
                                                                         unsigned int notificationId) {
    auto message = std::make_unique<NotificationInvalidatedMessage>(id, notificationId, false);
    message->setTransactionId(id);
    enqueue(std::move(message));
    return id;
}

// Returns a shared_ptr, which the module needs for shared_from_this and weak_from_this.
std::shared_ptr<TriggerNotificationModuleInterface> createTriggerNotificationModule() {
    return std::make_shared<TriggerNotificationModuleImpl>();
}

}  // namespace qev
