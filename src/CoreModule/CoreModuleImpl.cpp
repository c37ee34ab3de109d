/*
 * Runs the core module. Producer threads call the inbound operations, which only stamp a
 * transaction id and a priority on a message and queue it. On the core thread, processMessage
 * casts each message to its class by type and hands it to the state. The state reports back
 * through the observer operations, which fan out to every living output or trigger-result receiver
 * under the transaction id of the message being processed. Show-time timers live in a pool of
 * three-timer groups, one group per notification; their expiries come back as queued messages.
 */
#include "CoreModule/CoreModuleImpl.h"

#include "CoreModule/CreateChanneltypesMessage.h"
#include "CoreModule/HexId.h"
#include "CoreModule/NotificationTriggerResultInterface.h"
#include "CoreModule/ObjectOutputMessageInterface.h"
#include "CoreModule/ParameterUpdatedMessage.h"
#include "CoreModule/RawNotificationMessage.h"
#include "CoreModule/TimerDurationExpiredMessage.h"
#include "CoreModule/ZunoInputMessage.h"
#include "PersistencyModule/NotificationCreationInterface.h"
#include "PersistencyModule/QevConfigurationInterface.h"

#include <tq/TimerManagerBase.h>

namespace qev {

namespace {

using tq::log::LogLevel;

// Room in the show-time timer pool when the configuration cannot say how many channel types
// there are.
constexpr std::size_t DEFAULT_TIMER_GROUPS = 4;

// True for a weak pointer that never pointed at anything (not one whose object is gone).
template <typename T>
bool neverSet(const std::weak_ptr<T>& reference) {
    // owner_before failing in both directions means the two share an owner. A reference that once
    // pointed at an object, even one now gone, has an owner and so does not match the empty one.
    const std::weak_ptr<T> empty;
    return !reference.owner_before(empty) && !empty.owner_before(reference);
}

// Every reference must still resolve, and an empty vector yields true. A never-set reference would
// count as expired here, which is why the add operations refuse those.
template <typename T>
bool alive(const std::vector<std::weak_ptr<T>>& references) {
    for (const auto& reference : references) {
        if (reference.expired()) {
            return false;
        }
    }
    return true;
}

}  // namespace

CoreModuleImpl::CoreModuleImpl() = default;

CoreModuleImpl::CoreModuleImpl(QevState::Clock clock) : state_(std::move(clock)) {}

CoreModuleImpl::~CoreModuleImpl() {
    // The core thread uses every member below; it ends before they go.
    stopThread();
}

// ---- Wiring ------------------------------------------------------------------------------

void CoreModuleImpl::setTimerManager(std::shared_ptr<tq::TimerManagerBase> timerManager) {
    // A null manager is refused and the previous one kept, so if none was ever set,
    // checkRequiredInterfaces still fails.
    if (!timerManager) {
        TQ_LOG_WARN(*this) << "CoreModule: A TimerManager is attempted to be set, but it's a nullptr!";
        return;
    }
    timerManager_ = std::move(timerManager);
    // Groups made before this call still hold the old manager, so they are switched over here.
    // Groups made later take timerManager_ in createShowtimeTimer.
    for (const auto& group : showtimeTimerPool_) {
        group->getMinimalShowtimeTimer().setTimerManager(timerManager_);
        group->getShortenedShowtimeTimer().setTimerManager(timerManager_);
        group->getNormalShowtimeTimer().setTimerManager(timerManager_);
    }
}

std::weak_ptr<ConditionMessageInterface> CoreModuleImpl::getConditionMessageInterface() {
    // shared_from_this needs the module to be owned by a shared_ptr already, as createCoreModule
    // arranges. The weak reference returned shares that ownership.
    return std::static_pointer_cast<ConditionMessageInterface>(shared_from_this());
}

std::weak_ptr<ObjectInputMessageInterface> CoreModuleImpl::getObjectInputMessageInterface() {
    return std::static_pointer_cast<ObjectInputMessageInterface>(shared_from_this());
}

void CoreModuleImpl::addNotificationTriggerResultInterface(std::weak_ptr<NotificationTriggerResultInterface> receiver) {
    // A module that has no such interface to offer hands out an empty reference; registering
    // it would make the core refuse to initialise for a receiver that never existed.
    if (neverSet(receiver)) {
        TQ_LOG_WARN(*this) << "CoreModule: An empty NotificationTriggerResultInterface is not registered";
        return;
    }
    // Duplicates are not filtered: a receiver registered twice gets every report twice.
    triggerResultReceivers_.push_back(std::move(receiver));
}

void CoreModuleImpl::setNotificationCreationInterface(std::weak_ptr<NotificationCreationInterface> catalogue) {
    // Stored without a check; a never-set or expired catalogue is caught only by
    // checkRequiredInterfaces, through expired().
    catalogue_ = std::move(catalogue);
}

void CoreModuleImpl::setQevConfiguationInterface(std::weak_ptr<QevConfigurationInterface> configuration) {
    configuration_ = std::move(configuration);
}

void CoreModuleImpl::addObjectOutputMessageInterface(std::weak_ptr<ObjectOutputMessageInterface> output) {
    if (neverSet(output)) {
        TQ_LOG_WARN(*this) << "CoreModule: An empty ObjectOutputMessageInterface is not registered";
        return;
    }
    outputs_.push_back(std::move(output));
}

// ---- Inbound: only queue -----------------------------------------------------------------

tq::TransactionId CoreModuleImpl::enqueueStamped(tq::TransactionId id, MessagePtr message,
                                                 tq::MessagePriority priority) {
    // Stamping happens on the caller's thread, before the message is handed to the queue.
    message->setTransactionId(id);
    message->setPriority(priority);
    return enqueue(std::move(message));
}

void CoreModuleImpl::provideZunoService() {
    // Not stamped: processProvidingZunoService passes on whatever transaction id the message
    // carries when it is processed.
    enqueue(std::make_unique<tq::Message<MessageTypeCore>>(MessageTypeCore::PROVIDE_ZUNO_SERVICE));
}

tq::TransactionId CoreModuleImpl::validateNotification(tq::TransactionId id, unsigned int notificationId) {
    return enqueueStamped(
        id, std::make_unique<RawNotificationMessage>(MessageTypeCore::NOTIFICATION_VALIDATED, notificationId));
}

tq::TransactionId CoreModuleImpl::validateNotification(tq::TransactionId id, unsigned int notificationId,
                                                       std::vector<Parameter>& parameters) {
    return enqueueStamped(id, std::make_unique<RawNotificationMessage>(MessageTypeCore::NOTIFICATION_VALIDATED,
                                                                       notificationId, parameters));
}

tq::TransactionId CoreModuleImpl::invalidateNotification(tq::TransactionId id, unsigned int notificationId) {
    return enqueueStamped(
        id, std::make_unique<RawNotificationMessage>(MessageTypeCore::NOTIFICATION_INVALIDATED, notificationId));
}

tq::TransactionId CoreModuleImpl::updateParameter(tq::TransactionId id, Parameter& parameter) {
    return enqueueStamped(id, std::make_unique<ParameterUpdatedMessage>(parameter));
}

tq::TransactionId CoreModuleImpl::createChanneltypes(tq::TransactionId id, std::vector<ChannelType> channelTypes) {
    // HIGH priority goes to channel types, channel creation, activity-only changes, confirmations
    // and presentation starts. Busy-priority changes, with or without activity, and the condition
    // checker's requests keep enqueueStamped's default.
    return enqueueStamped(id, std::make_unique<CreateChanneltypesMessage>(std::move(channelTypes)),
                          tq::MessagePriority::HIGH);
}

tq::TransactionId CoreModuleImpl::createChannel(tq::TransactionId id, std::shared_ptr<Channel> channel) {
    return enqueueStamped(id, std::make_unique<ZunoInputMessage>(std::move(channel)), tq::MessagePriority::HIGH);
}

tq::TransactionId CoreModuleImpl::setChannelIsActive(tq::TransactionId id, const std::string& channelUuid,
                                                     bool active) {
    return enqueueStamped(id, std::make_unique<ZunoInputMessage>(channelUuid, active), tq::MessagePriority::HIGH);
}

tq::TransactionId CoreModuleImpl::setChannelBusyPrio(tq::TransactionId id, const std::string& channelUuid,
                                                     unsigned int busyPrio) {
    return enqueueStamped(id, std::make_unique<ZunoInputMessage>(channelUuid, std::uint32_t{busyPrio}));
}

tq::TransactionId CoreModuleImpl::setChannelIsActiveAndBusyPrio(tq::TransactionId id, const std::string& channelUuid,
                                                                bool active, unsigned int busyPrio) {
    return enqueueStamped(id, std::make_unique<ZunoInputMessage>(channelUuid, active, std::uint32_t{busyPrio}));
}

tq::TransactionId CoreModuleImpl::setNotificationConfirmed(tq::TransactionId id, const std::string& notificationUuid,
                                                           ConfirmationPromise promise) {
    return enqueueStamped(id, std::make_unique<ZunoInputMessage>(notificationUuid, promise), tq::MessagePriority::HIGH);
}

tq::TransactionId CoreModuleImpl::presentationStarted(tq::TransactionId id, unsigned int notificationId,
                                                      std::chrono::steady_clock::time_point startedAt) {
    // The client's start time is carried as given and reaches the state unchanged in
    // processPresentationStarted.
    return enqueueStamped(id, std::make_unique<ZunoInputMessage>(std::uint32_t{notificationId}, startedAt),
                          tq::MessagePriority::HIGH);
}

// ---- Life cycle --------------------------------------------------------------------------

bool CoreModuleImpl::checkRequiredInterfaces() {
    // Every interface must still be alive now, not merely have been set. One expired output or
    // receiver among several is enough to refuse.
    return alive(triggerResultReceivers_) && !catalogue_.expired() && !configuration_.expired() && alive(outputs_) &&
           logger() != nullptr && timerManager_ != nullptr;
}

bool CoreModuleImpl::customInitialize() {
    // Registers the module itself as the state's observer, so from here on the state's reports
    // reach the observer operations below.
    state_.setQevStateObserver(std::static_pointer_cast<QevStateObserverBase>(shared_from_this()));
    state_.setLogger(logger());
    retriggerTimer_.setTimerManager(timerManager_);
    const auto configuration = configuration_.lock();
    // reserve only sizes the pool's capacity. Groups are added one per accepted channel type in
    // processCreateChanneltypes, and DEFAULT_TIMER_GROUPS applies when the configuration is gone.
    showtimeTimerPool_.reserve(configuration ? configuration->getSupportedChannelTypeNames().size()
                                             : DEFAULT_TIMER_GROUPS);
    return true;
}

bool CoreModuleImpl::customReinitialize() {
    // Empties the pool; it refills as channel types are created again.
    showtimeTimerPool_.clear();
    return state_.reinitialize();
}

bool CoreModuleImpl::customStart() {
    // No message is processed yet: the announcement carries the invalid transaction id.
    setCurrentMessage(std::make_unique<tq::Message<MessageTypeCore>>(MessageTypeCore::UNKNOWN));
    // The state's report of the new element reaches the outputs while the placeholder is current,
    // so the outputs receive the placeholder's transaction id.
    state_.createVehicleStatusNotificationElement();
    setCurrentMessage(nullptr);
    return true;
}

bool CoreModuleImpl::customStop() {
    // Frees every group and stops all three of its timers. The groups stay in the pool for the
    // next start.
    for (const auto& group : showtimeTimerPool_) {
        group->setInvolvedNotificationId(ShowtimeTimersGroup::FREE);
        group->getMinimalShowtimeTimer().stop();
        group->getShortenedShowtimeTimer().stop();
        group->getNormalShowtimeTimer().stop();
    }
    return true;
}

// ---- Core thread: dispatch and handlers ---------------------------------------------------

bool CoreModuleImpl::processMessage(tq::Message<MessageTypeCore>& message) {
    // The type alone tells the class: each type is carried by exactly one message class.
    switch (message.getMessageType()) {
        case MessageTypeCore::NOTIFICATION_VALIDATED:
            return processNotificationValidated(static_cast<RawNotificationMessage&>(message));
        case MessageTypeCore::NOTIFICATION_INVALIDATED:
            return processNotificationInvalidated(static_cast<RawNotificationMessage&>(message));
        case MessageTypeCore::NOTIFICATION_MINIMAL_SHOWTIME_REACHED:
            return processNotificationShowtimeReached(QevState::ShowtimeType::MINIMAL, message);
        case MessageTypeCore::NOTIFICATION_SHORTENED_SHOWTIME_REACHED:
            return processNotificationShowtimeReached(QevState::ShowtimeType::SHORTENED, message);
        case MessageTypeCore::NOTIFICATION_NORMAL_SHOWTIME_REACHED:
            return processNotificationShowtimeReached(QevState::ShowtimeType::NORMAL, message);
        case MessageTypeCore::CREATE_CHANNEL:
            return processCreateChannel(static_cast<ZunoInputMessage&>(message));
        case MessageTypeCore::SET_CHANNEL_IS_ACTIVE:
            return processSetChannelIsActive(static_cast<ZunoInputMessage&>(message));
        case MessageTypeCore::SET_CHANNEL_BUSYPRIO:
            return processSetChannelBusyPrio(static_cast<ZunoInputMessage&>(message));
        case MessageTypeCore::SET_CHANNEL_IS_ACTIVE_AND_BUSYPRIO:
            return processSetChannelIsActiveAndBusyPrio(static_cast<ZunoInputMessage&>(message));
        case MessageTypeCore::SET_NOTIFICATION_CONFIRMED:
            return processConfirmNotification(static_cast<ZunoInputMessage&>(message));
        case MessageTypeCore::PROVIDE_ZUNO_SERVICE:
            return processProvidingZunoService();
        case MessageTypeCore::PARAMETER_UPDATED:
            return processParameterUpdated(message);
        case MessageTypeCore::RETRIGGER_TIMER_DURATION_EXPIRED:
            return processRetriggerTimerDurationExpired(message);
        case MessageTypeCore::CREATE_CHANNELTYPES:
            return processCreateChanneltypes(static_cast<CreateChanneltypesMessage&>(message));
        case MessageTypeCore::PRESENTATION_OF_ACTIVE_NOTIFICATION_STARTED:
            return processPresentationStarted(static_cast<ZunoInputMessage&>(message));
        // Any other type is refused with false; each handler above returns true, also when it only
        // logs.
        default:
            return false;
    }
}

bool CoreModuleImpl::processNotificationValidated(RawNotificationMessage& message) {
    const auto id = message.getNotificationId();
    const auto configuration = configuration_.lock();
    // A missing configuration is treated like a permanently deactivated id, with the same warning.
    if (!configuration || configuration->checkIfNotificationIsPermanentlyDeactivated(id)) {
        TQ_LOG_WARN(*this) << "Notification with Id: 0x" << HexId{id}
                           << " cannot be activated. This notification is permanently deactivated.";
        return true;
    }
    const auto catalogue = catalogue_.lock();
    // Without a catalogue the message is dropped without a log line.
    if (!catalogue) {
        return true;
    }
    auto notification = std::make_shared<Notification>();
    // The catalogue fills the fresh notification in place; false means it knows no such id.
    if (!catalogue->getNotification(id, *notification)) {
        TQ_LOG_WARN(*this) << "Unknown NotificationId " << HexId{id} << " cannot be activated.";
        return true;
    }
    // The parameters enter the state before the notification, and stay when it is refused.
    std::vector<std::shared_ptr<Parameter>> parameters;
    parameters.reserve(message.getParameters().size());
    for (const auto& parameter : message.getParameters()) {
        // Each parameter goes through the state first, and the notification holds the shared
        // objects the state returns.
        parameters.push_back(state_.addOrUpdateParameter(parameter));
    }
    notification->setParameters(std::move(parameters));
    // A refusal is only logged, and the message still counts as processed.
    if (!state_.addValidNotification(notification)) {
        TQ_LOG_WARN(*this) << "Cannot validate unknown notificationId: 0x" << HexId{id};
    }
    return true;
}

bool CoreModuleImpl::processNotificationInvalidated(RawNotificationMessage& message) {
    const auto id = message.getNotificationId();
    const auto configuration = configuration_.lock();
    // Here too a missing configuration blocks the change, so without it nothing can be switched
    // off.
    if (configuration && !configuration->checkIfNotificationIsPermanentlyDeactivated(id)) {
        state_.invalidateNotification(id);
    } else {
        TQ_LOG_WARN(*this) << "Notification with Id: 0x" << HexId{id}
                           << " can not be deactivated. This notification is permanently deactivated.";
    }
    return true;
}

bool CoreModuleImpl::processNotificationShowtimeReached(QevState::ShowtimeType type,
                                                        tq::Message<MessageTypeCore>& message) {
    // The cast relies on these three types being queued as TimerDurationExpiredMessage, which is
    // what timerExpired does.
    state_.showtimeReached(type, static_cast<TimerDurationExpiredMessage&>(message).getNotificationId());
    return true;
}

bool CoreModuleImpl::processCreateChannel(ZunoInputMessage& message) {
    state_.addChannel(message.getChannel());
    return true;
}

bool CoreModuleImpl::processSetChannelIsActive(ZunoInputMessage& message) {
    state_.setChannelIsActive(message.getChannelUuid(), message.getIsActive());
    return true;
}

bool CoreModuleImpl::processSetChannelBusyPrio(ZunoInputMessage& message) {
    state_.setChannelBusyPrio(message.getChannelUuid(), message.getBusyPrio());
    return true;
}

bool CoreModuleImpl::processSetChannelIsActiveAndBusyPrio(ZunoInputMessage& message) {
    state_.setChannelIsActiveAndBusyPrio(message.getChannelUuid(), message.getIsActive(), message.getBusyPrio());
    return true;
}

bool CoreModuleImpl::processConfirmNotification(ZunoInputMessage& message) {
    state_.confirmNotification(message.getNotificationUuid(), message.getConfirmationPromise());
    return true;
}

bool CoreModuleImpl::processProvidingZunoService() {
    // The reply goes to every registered output still alive, under the id of this message.
    const auto id = getCurrentlyProcessedTransactionId();
    forEachOutput([id](ObjectOutputMessageInterface& output) { output.provideService(id); });
    return true;
}

bool CoreModuleImpl::processParameterUpdated(tq::Message<MessageTypeCore>& message) {
    // auto makes a local copy, and the state receives that copy rather than the message's own
    // parameter.
    auto parameter = static_cast<ParameterUpdatedMessage&>(message).getParameter();
    state_.updateParameter(parameter);
    return true;
}

bool CoreModuleImpl::processRetriggerTimerDurationExpired(tq::Message<MessageTypeCore>& message) {
    const auto& expired = static_cast<TimerDurationExpiredMessage&>(message);
    // Both ids arrive as startRetriggerTimer captured them when it started the timer.
    state_.retriggerTimerDurationExpired(expired.getNotificationId(), expired.getRetriggerRequestId());
    return true;
}

bool CoreModuleImpl::processCreateChanneltypes(CreateChanneltypesMessage& message) {
    for (const auto& channelType : message.getChanneltypes()) {
        // A timer group is added only for a channel type the state accepts, so each accepted type
        // adds one group to the pool.
        if (state_.addChannelType(std::make_shared<ChannelType>(channelType))) {
            showtimeTimerPool_.push_back(createShowtimeTimer());
        }
    }
    return true;
}

bool CoreModuleImpl::processPresentationStarted(ZunoInputMessage& message) {
    state_.presentationStarted(message.getNotificationId(), message.getPresentationStartedTimePoint());
    return true;
}

// ---- Core thread: fan-out of the state's reports -----------------------------------------

template <typename Call>
void CoreModuleImpl::forEachOutput(Call&& call) {
    // Outputs whose object is gone are skipped but stay in the list; the others are called in
    // registration order.
    for (const auto& reference : outputs_) {
        if (const auto output = reference.lock()) {
            call(*output);
        }
    }
}

template <typename Call>
void CoreModuleImpl::forEachTriggerResultReceiver(Call&& call) {
    // Same walk as forEachOutput, over the trigger-result receivers.
    for (const auto& reference : triggerResultReceivers_) {
        if (const auto receiver = reference.lock()) {
            call(*receiver);
        }
    }
}

void CoreModuleImpl::notificationCreated(std::shared_ptr<Notification> notification,
                                         std::shared_ptr<VehicleStatusNotificationElement> element) {
    // The transaction id is that of the message being processed, so each output can match the
    // report to the request that caused it.
    const auto id = getCurrentlyProcessedTransactionId();
    forEachOutput([&](ObjectOutputMessageInterface& output) { output.notificationCreated(id, notification, element); });
}

void CoreModuleImpl::notificationDeleted(const std::string& notificationUuid,
                                         std::shared_ptr<VehicleStatusNotificationElement> element) {
    const auto id = getCurrentlyProcessedTransactionId();
    forEachOutput(
        [&](ObjectOutputMessageInterface& output) { output.notificationDeleted(id, notificationUuid, element); });
}

void CoreModuleImpl::notificationUpdated(std::shared_ptr<Notification> notification) {
    const auto id = getCurrentlyProcessedTransactionId();
    forEachOutput([&](ObjectOutputMessageInterface& output) { output.notificationUpdated(id, notification); });
}

void CoreModuleImpl::parameterCreated(std::shared_ptr<Parameter> parameter) {
    const auto id = getCurrentlyProcessedTransactionId();
    forEachOutput([&](ObjectOutputMessageInterface& output) { output.parameterCreated(id, parameter); });
}

void CoreModuleImpl::parameterDeleted(const std::string& parameterUuid) {
    const auto id = getCurrentlyProcessedTransactionId();
    forEachOutput([&](ObjectOutputMessageInterface& output) { output.parameterDeleted(id, parameterUuid); });
}

void CoreModuleImpl::parameterUpdated(std::shared_ptr<Parameter> parameter) {
    const auto id = getCurrentlyProcessedTransactionId();
    forEachOutput([&](ObjectOutputMessageInterface& output) { output.parameterUpdated(id, parameter); });
}

void CoreModuleImpl::channelCreated(std::shared_ptr<Channel> channel) {
    const auto id = getCurrentlyProcessedTransactionId();
    forEachOutput([&](ObjectOutputMessageInterface& output) { output.channelCreated(id, channel); });
}

void CoreModuleImpl::channelDeleted(const std::string& channelUuid) {
    const auto id = getCurrentlyProcessedTransactionId();
    forEachOutput([&](ObjectOutputMessageInterface& output) { output.channelDeleted(id, channelUuid); });
}

void CoreModuleImpl::channelUpdated(std::shared_ptr<Channel> channel) {
    const auto id = getCurrentlyProcessedTransactionId();
    forEachOutput([&](ObjectOutputMessageInterface& output) { output.channelUpdated(id, channel); });
}

void CoreModuleImpl::channelTypeCreated(std::shared_ptr<ChannelType> channelType) {
    const auto id = getCurrentlyProcessedTransactionId();
    forEachOutput([&](ObjectOutputMessageInterface& output) { output.channelTypeCreated(id, channelType); });
}

void CoreModuleImpl::channelTypeDeleted(std::shared_ptr<ChannelType> channelType) {
    const auto id = getCurrentlyProcessedTransactionId();
    // Outputs receive only the uuid of the deleted type, not the object.
    forEachOutput([&](ObjectOutputMessageInterface& output) { output.channelTypeDeleted(id, channelType->getUuid()); });
}

void CoreModuleImpl::activeNotificationChanged(std::vector<std::shared_ptr<Channel>> channels) {
    const auto id = getCurrentlyProcessedTransactionId();
    // Each output gets a vector of its own; the channels stay shared.
    forEachOutput([&](ObjectOutputMessageInterface& output) { output.activeNotificationChanged(id, channels); });
}

void CoreModuleImpl::vehicleStatusNotificationElementCreated(
    std::shared_ptr<VehicleStatusNotificationElement> element) {
    const auto id = getCurrentlyProcessedTransactionId();
    forEachOutput(
        [&](ObjectOutputMessageInterface& output) { output.vehicleStatusNotificationElementCreated(id, element); });
}

// Expands into one observer operation per use below. Each forwards the notification id, with the
// current transaction id, to every living trigger-result receiver. The first argument names the
// observer operation and the second the receiver's.
#define QEV_CORE_FORWARD_PRESENTATION_STEP(observerOperation, receiverOperation)                                    \
    void CoreModuleImpl::observerOperation(unsigned int notificationId) {                                           \
        const auto id = getCurrentlyProcessedTransactionId();                                                       \
        forEachTriggerResultReceiver(                                                                               \
            [&](NotificationTriggerResultInterface& receiver) { receiver.receiverOperation(id, notificationId); }); \
    }

QEV_CORE_FORWARD_PRESENTATION_STEP(notifyThatPresentationInitialized, presentationInitialized)
QEV_CORE_FORWARD_PRESENTATION_STEP(notifyThatPresentationStarted, presentationStarted)
QEV_CORE_FORWARD_PRESENTATION_STEP(notifyThatMinimalPresentationShowtimeReached, minimalPresentationShowtimeReached)
QEV_CORE_FORWARD_PRESENTATION_STEP(notifyThatShortenedPresentationShowtimeReached, shortenedPresentationShowtimeReached)
QEV_CORE_FORWARD_PRESENTATION_STEP(notifyThatNormalPresentationShowtimeReached, normalPresentationShowtimeReached)
QEV_CORE_FORWARD_PRESENTATION_STEP(notifyThatNotificationWasConfirmed, notificationConfirmed)
QEV_CORE_FORWARD_PRESENTATION_STEP(notifyThatPresentationFinished, presentationFinished)
QEV_CORE_FORWARD_PRESENTATION_STEP(notifyThatPresentationPostponed, presentationPostponed)
QEV_CORE_FORWARD_PRESENTATION_STEP(notifyThatNotificationIsInvalid, notificationInvalidated)

#undef QEV_CORE_FORWARD_PRESENTATION_STEP

// ---- Core thread: show-time and retrigger timers -----------------------------------------

void CoreModuleImpl::startMinimalShowtimeTimer(unsigned int milliseconds, unsigned int notificationId) {
    // The three starters differ only in the show-time type they pass on.
    startShowtimeTimer(QevState::ShowtimeType::MINIMAL, milliseconds, notificationId);
}

void CoreModuleImpl::startShortenedShowtimeTimer(unsigned int milliseconds, unsigned int notificationId) {
    startShowtimeTimer(QevState::ShowtimeType::SHORTENED, milliseconds, notificationId);
}

void CoreModuleImpl::startNormalShowtimeTimer(unsigned int milliseconds, unsigned int notificationId) {
    startShowtimeTimer(QevState::ShowtimeType::NORMAL, milliseconds, notificationId);
}

std::shared_ptr<ShowtimeTimersGroup> CoreModuleImpl::createShowtimeTimer() {
    auto group = std::make_shared<ShowtimeTimersGroup>();
    // A late expiry after the module is gone does nothing.
    auto expired = [self = weak_from_this()](unsigned int timerId, unsigned int notificationId) {
        if (const auto core = self.lock()) {
            core->timerExpired(timerId, notificationId);
        }
    };
    // All three timers of a group share the manager and one callback; the callback tells them
    // apart by the timer id it is given.
    for (auto* timer :
         {&group->getMinimalShowtimeTimer(), &group->getShortenedShowtimeTimer(), &group->getNormalShowtimeTimer()}) {
        // If no manager is set yet, a later setTimerManager hands the new one to every group
        // already in the pool.
        timer->setTimerManager(timerManager_);
        timer->setTimerCallback(expired);
    }
    return group;
}

std::shared_ptr<ShowtimeTimersGroup> CoreModuleImpl::getShowtimeTimer(unsigned int notificationId,
                                                                      TimerGroupSearch search) {
    // First pass: a group this notification already holds, so its timers are reused rather than a
    // second group being taken.
    for (const auto& group : showtimeTimerPool_) {
        if (group->getInvolvedNotificationId() == notificationId) {
            return group;
        }
    }
    // FIND_ONLY stops here; FIND_OR_ASSIGN goes on to claim the first FREE group.
    if (search == TimerGroupSearch::FIND_ONLY) {
        TQ_LOG_WARN(*this) << "There are no timers being used by notificationId: 0x" << HexId{notificationId};
        return nullptr;
    }
    // Example: the pool has two groups, one held by 0xa000 and one FREE. A start for 0xa001 claims
    // the second group. A further start for 0xa002 finds none here and falls through to null.
    for (const auto& group : showtimeTimerPool_) {
        if (group->getInvolvedNotificationId() == ShowtimeTimersGroup::FREE) {
            group->setInvolvedNotificationId(notificationId);
            return group;
        }
    }
    return nullptr;
}

void CoreModuleImpl::startShowtimeTimer(QevState::ShowtimeType type, unsigned int milliseconds,
                                        unsigned int notificationId) {
    auto group = getShowtimeTimer(notificationId, TimerGroupSearch::FIND_OR_ASSIGN);
    // The pool is full, so a group is made on the spot and kept in the pool, where it can be
    // reused once freed.
    if (!group) {
        TQ_LOG_WARN(*this)
            << "Reserved timers insufficient! Creating new timers, since there are no timers available for "
               "notificationId: 0x"
            << HexId{notificationId};
        group = createShowtimeTimer();
        group->setInvolvedNotificationId(notificationId);
        showtimeTimerPool_.push_back(group);
    }
    tq::DataTimer<unsigned int>* timer = nullptr;
    switch (type) {
        case QevState::ShowtimeType::MINIMAL:
            timer = &group->getMinimalShowtimeTimer();
            break;
        case QevState::ShowtimeType::SHORTENED:
            timer = &group->getShortenedShowtimeTimer();
            break;
        case QevState::ShowtimeType::NORMAL:
            timer = &group->getNormalShowtimeTimer();
            break;
    }
    // Reached only for a show-time type outside the three cases.
    if (timer == nullptr) {
        TQ_LOG_ERROR(*this) << "Unknown show time type! Can not start timer for notificationId: 0x"
                            << HexId{notificationId};
        return;
    }
    // The timer is stopped before its data and duration are set, so a second start of the same
    // type restarts it from now with the new duration.
    timer->stop();
    timer->setData(notificationId);
    timer->setDuration(milliseconds);
    timer->start();
}

void CoreModuleImpl::stopShowtimeTimers(unsigned int notificationId) {
    const auto group = getShowtimeTimer(notificationId, TimerGroupSearch::FIND_ONLY);
    if (!group) {
        TQ_LOG_WARN(*this) << "There are no timers being used for notificationId: 0x" << HexId{notificationId};
        return;
    }
    // The group goes back to FREE and its timers are stopped and cleared, so the next notification
    // can claim it in getShowtimeTimer.
    group->setInvolvedNotificationId(ShowtimeTimersGroup::FREE);
    for (auto* timer :
         {&group->getMinimalShowtimeTimer(), &group->getShortenedShowtimeTimer(), &group->getNormalShowtimeTimer()}) {
        timer->stop();
        timer->setData(ShowtimeTimersGroup::FREE);
    }
}

void CoreModuleImpl::timerExpired(unsigned int timerId, unsigned int notificationId) {
    // Both are set in each case that continues; the default returns before either is read.
    MessageTypeCore type;
    const char* reached;
    switch (timerId) {
        case ShowtimeTimersGroup::MINIMAL_TIMER_ID:
            type = MessageTypeCore::NOTIFICATION_MINIMAL_SHOWTIME_REACHED;
            reached = "Minimal show time reached for notification 0x";
            break;
        case ShowtimeTimersGroup::SHORTENED_TIMER_ID:
            type = MessageTypeCore::NOTIFICATION_SHORTENED_SHOWTIME_REACHED;
            reached = "Shortened show time reached for notification 0x";
            break;
        case ShowtimeTimersGroup::NORMAL_TIMER_ID:
            type = MessageTypeCore::NOTIFICATION_NORMAL_SHOWTIME_REACHED;
            reached = "Normal show time reached for notification 0x";
            break;
        default:
            TQ_LOG_ERROR(*this) << "The specified Timer ID: " << timerId << " does no exist";
            return;
    }
    TQ_LOG_VERBOSE(*this) << reached << HexId{notificationId};
    // No transaction id: the queue gives the expiry a fresh one.
    enqueue(std::make_unique<TimerDurationExpiredMessage>(type, notificationId));
}

void CoreModuleImpl::startRetriggerTimer(unsigned int milliseconds, unsigned int notificationId,
                                         std::uint8_t retriggerRequestId) {
    // Read now, on the core thread, and captured, so the expiry message later carries the id of
    // the message that started the timer, unlike show-time expiries.
    const auto id = getCurrentlyProcessedTransactionId();
    retriggerTimer_.start(
        std::chrono::milliseconds(milliseconds), [self = weak_from_this(), notificationId, retriggerRequestId, id] {
            const auto core = self.lock();
            if (!core) {
                return;
            }
            auto expired = std::make_unique<TimerDurationExpiredMessage>(
                MessageTypeCore::RETRIGGER_TIMER_DURATION_EXPIRED, notificationId, retriggerRequestId);
            expired->setTransactionId(id);
            core->enqueue(std::move(expired));
        });
}

std::shared_ptr<CoreModuleInterface> createCoreModule() {
    // The module lives in a shared_ptr, which shared_from_this and weak_from_this in the
    // operations above require.
    return std::make_shared<CoreModuleImpl>();
}

}  // namespace qev
