#pragma once

#include "CoreModule/ConditionMessageInterface.h"
#include "CoreModule/CoreModuleInterface.h"
#include "CoreModule/MessageTypeCore.h"
#include "CoreModule/ObjectInputMessageInterface.h"
#include "CoreModule/QevState.h"
#include "CoreModule/QevStateObserverBase.h"
#include "CoreModule/ShowtimeTimersGroup.h"

#include <tq/RunnableModule.h>
#include <tq/StartAndForgetTimer.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qev {

class CreateChanneltypesMessage;
class RawNotificationMessage;
class ZunoInputMessage;

/// The core module (log context "CORE"): owns the arbitration state and is the only thread
/// that works on it. Switch-on/off requests, parameter changes and the display clients'
/// requests arrive through its two inbound interfaces, which only queue a message; the core
/// thread looks the notification up in the catalogue, lets the state arbitrate, fans every
/// change out to the outputs and every presentation step to the trigger-result receivers,
/// and runs the show-time and retrigger timers the state asks for.
///
/// Threads:
/// - The inbound operations (`ConditionMessageInterface`, `ObjectInputMessageInterface`,
///   `provideZunoService`) run on any thread and touch only the queue, under its mutex.
/// - Everything else runs on the core thread: the handlers, the state, the observer
///   operations, the timer pool and the calls into the outputs and trigger-result
///   receivers. The setters run on the main thread before initialisation; `customStart`
///   (which announces the vehicle-status element) runs on the starting thread before the
///   core thread exists; `customStop` and `customReinitialize` after it has ended. So the
///   state, the pool, the interface lists and the timer manager need no lock.
/// - Timer expiries run on the thread pool and only queue a message. Their callbacks hold
///   the module weakly: an expiry after the module is gone does nothing.
///
/// Ownership: must be owned by a shared pointer (it hands out weak pointers to itself).
/// Stop it before dropping the last owner: destruction ends a running core thread first,
/// which cannot be done from the core thread itself.
class CoreModuleImpl final : public std::enable_shared_from_this<CoreModuleImpl>,
                             public tq::RunnableModule<CoreModuleInterface, MessageTypeCore>,
                             public ConditionMessageInterface,
                             public ObjectInputMessageInterface,
                             public QevStateObserverBase {
public:
    /// How `getShowtimeTimer` searches the pool.
    enum class TimerGroupSearch : std::uint8_t { FIND_OR_ASSIGN = 0, FIND_ONLY = 1 };

    /// A state on the steady clock.
    CoreModuleImpl();
    /// A state that measures presentation starts against `clock` (tests run the core on a
    /// simulated clock).
    explicit CoreModuleImpl(QevState::Clock clock);
    ~CoreModuleImpl() override;

    // CoreModuleInterface (setTransactionIdGenerator is the framework's).
    /// A null pointer is refused with a warning; otherwise handed to every timer of the pool.
    void setTimerManager(std::shared_ptr<tq::TimerManagerBase> timerManager) override;
    std::weak_ptr<ConditionMessageInterface> getConditionMessageInterface() override;
    std::weak_ptr<ObjectInputMessageInterface> getObjectInputMessageInterface() override;
    /// An empty reference (one that never pointed at a receiver) is not registered.
    void addNotificationTriggerResultInterface(std::weak_ptr<NotificationTriggerResultInterface> receiver) override;
    void setNotificationCreationInterface(std::weak_ptr<NotificationCreationInterface> catalogue) override;
    void setQevConfiguationInterface(std::weak_ptr<QevConfigurationInterface> configuration) override;
    /// An empty reference (one that never pointed at an output) is not registered.
    void addObjectOutputMessageInterface(std::weak_ptr<ObjectOutputMessageInterface> output) override;

    /// Queues PROVIDE_ZUNO_SERVICE (normal priority, a fresh transaction id), which asks
    /// every output to offer its service.
    void provideZunoService();
    std::weak_ptr<NotificationCreationInterface> getNotificationCreationInterface() const { return catalogue_; }

    // ConditionMessageInterface: each queues one message with the caller's transaction id.
    tq::TransactionId validateNotification(tq::TransactionId id, unsigned int notificationId) override;
    tq::TransactionId validateNotification(tq::TransactionId id, unsigned int notificationId,
                                           std::vector<Parameter>& parameters) override;
    tq::TransactionId invalidateNotification(tq::TransactionId id, unsigned int notificationId) override;
    tq::TransactionId updateParameter(tq::TransactionId id, Parameter& parameter) override;

    // ObjectInputMessageInterface: each queues one message with the caller's transaction id.
    tq::TransactionId createChanneltypes(tq::TransactionId id, std::vector<ChannelType> channelTypes) override;
    tq::TransactionId createChannel(tq::TransactionId id, std::shared_ptr<Channel> channel) override;
    tq::TransactionId setChannelIsActive(tq::TransactionId id, const std::string& channelUuid, bool active) override;
    tq::TransactionId setChannelBusyPrio(tq::TransactionId id, const std::string& channelUuid,
                                         unsigned int busyPrio) override;
    tq::TransactionId setChannelIsActiveAndBusyPrio(tq::TransactionId id, const std::string& channelUuid, bool active,
                                                    unsigned int busyPrio) override;
    tq::TransactionId setNotificationConfirmed(tq::TransactionId id, const std::string& notificationUuid,
                                               ConfirmationPromise promise) override;
    tq::TransactionId presentationStarted(tq::TransactionId id, unsigned int notificationId,
                                          std::chrono::steady_clock::time_point startedAt) override;

    // QevStateObserverBase, on the core thread: changes go to every output, presentation
    // steps to every trigger-result receiver, in registration order, with the transaction
    // id of the message being processed.
    void notificationCreated(std::shared_ptr<Notification> notification,
                             std::shared_ptr<VehicleStatusNotificationElement> element) override;
    void notificationDeleted(const std::string& notificationUuid,
                             std::shared_ptr<VehicleStatusNotificationElement> element) override;
    void notificationUpdated(std::shared_ptr<Notification> notification) override;
    void parameterCreated(std::shared_ptr<Parameter> parameter) override;
    void parameterDeleted(const std::string& parameterUuid) override;
    void parameterUpdated(std::shared_ptr<Parameter> parameter) override;
    void channelCreated(std::shared_ptr<Channel> channel) override;
    void channelDeleted(const std::string& channelUuid) override;
    void channelUpdated(std::shared_ptr<Channel> channel) override;
    void channelTypeCreated(std::shared_ptr<ChannelType> channelType) override;
    void channelTypeDeleted(std::shared_ptr<ChannelType> channelType) override;
    void activeNotificationChanged(std::vector<std::shared_ptr<Channel>> channels) override;
    void vehicleStatusNotificationElementCreated(std::shared_ptr<VehicleStatusNotificationElement> element) override;
    void startMinimalShowtimeTimer(unsigned int milliseconds, unsigned int notificationId) override;
    void startShortenedShowtimeTimer(unsigned int milliseconds, unsigned int notificationId) override;
    void startNormalShowtimeTimer(unsigned int milliseconds, unsigned int notificationId) override;
    void startRetriggerTimer(unsigned int milliseconds, unsigned int notificationId,
                             std::uint8_t retriggerRequestId) override;
    void stopShowtimeTimers(unsigned int notificationId) override;
    void notifyThatPresentationInitialized(unsigned int notificationId) override;
    void notifyThatPresentationStarted(unsigned int notificationId) override;
    void notifyThatMinimalPresentationShowtimeReached(unsigned int notificationId) override;
    void notifyThatShortenedPresentationShowtimeReached(unsigned int notificationId) override;
    void notifyThatNormalPresentationShowtimeReached(unsigned int notificationId) override;
    void notifyThatNotificationWasConfirmed(unsigned int notificationId) override;
    void notifyThatPresentationFinished(unsigned int notificationId) override;
    void notifyThatPresentationPostponed(unsigned int notificationId) override;
    void notifyThatNotificationIsInvalid(unsigned int notificationId) override;

    // Show-time timers (core thread; see ShowtimeTimersGroup).
    /// A new group whose timers have the current timer manager and the expiry callback;
    /// the caller decides where to keep it.
    std::shared_ptr<ShowtimeTimersGroup> createShowtimeTimer();
    /// The first group bound to the notification; with FIND_OR_ASSIGN, failing that, the
    /// first free group, now bound to it. Empty when there is none.
    std::shared_ptr<ShowtimeTimersGroup> getShowtimeTimer(unsigned int notificationId, TimerGroupSearch search);
    /// (Re)starts one timer of the notification's group, adding a group when none is free.
    void startShowtimeTimer(QevState::ShowtimeType type, unsigned int milliseconds, unsigned int notificationId);
    /// The expiry of a show-time timer, on a pool worker: queues the matching message.
    void timerExpired(unsigned int timerId, unsigned int notificationId);

    /// The groups in creation order (for inspection).
    const std::vector<std::shared_ptr<ShowtimeTimersGroup>>& getShowtimeTimerPool() const { return showtimeTimerPool_; }

protected:
    bool checkRequiredInterfaces() override;
    bool customInitialize() override;
    bool customReinitialize() override;
    bool customStart() override;
    bool customStop() override;
    bool processMessage(tq::Message<MessageTypeCore>& message) override;

private:
    bool processNotificationValidated(RawNotificationMessage& message);
    bool processNotificationInvalidated(RawNotificationMessage& message);
    bool processNotificationShowtimeReached(QevState::ShowtimeType type, tq::Message<MessageTypeCore>& message);
    bool processCreateChannel(ZunoInputMessage& message);
    bool processSetChannelIsActive(ZunoInputMessage& message);
    bool processSetChannelBusyPrio(ZunoInputMessage& message);
    bool processSetChannelIsActiveAndBusyPrio(ZunoInputMessage& message);
    bool processConfirmNotification(ZunoInputMessage& message);
    bool processProvidingZunoService();
    bool processParameterUpdated(tq::Message<MessageTypeCore>& message);
    bool processRetriggerTimerDurationExpired(tq::Message<MessageTypeCore>& message);
    bool processCreateChanneltypes(CreateChanneltypesMessage& message);
    bool processPresentationStarted(ZunoInputMessage& message);

    /// Stamps the message with the caller's id (a fresh one when that is the invalid id)
    /// and queues it.
    tq::TransactionId enqueueStamped(tq::TransactionId id, MessagePtr message,
                                     tq::MessagePriority priority = tq::MessagePriority::NORMAL);
    /// Calls `call` on every output that is still there, in registration order.
    template <typename Call>
    void forEachOutput(Call&& call);
    /// Calls `call` on every trigger-result receiver that is still there, in registration order.
    template <typename Call>
    void forEachTriggerResultReceiver(Call&& call);

    std::shared_ptr<tq::TimerManagerBase> timerManager_;
    std::vector<std::weak_ptr<NotificationTriggerResultInterface>> triggerResultReceivers_;
    std::weak_ptr<NotificationCreationInterface> catalogue_;
    std::weak_ptr<QevConfigurationInterface> configuration_;
    std::vector<std::weak_ptr<ObjectOutputMessageInterface>> outputs_;
    std::vector<std::shared_ptr<ShowtimeTimersGroup>> showtimeTimerPool_;
    tq::StartAndForgetTimer retriggerTimer_;
    QevState state_;
};

}  // namespace qev
