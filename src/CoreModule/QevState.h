#pragma once

#include "CoreModule/Channel.h"
#include "CoreModule/ChannelType.h"
#include "CoreModule/ConfirmationPromise.h"
#include "CoreModule/Notification.h"
#include "CoreModule/HexId.h"
#include "CoreModule/Parameter.h"
#include "CoreModule/QevStateObserverBase.h"
#include "CoreModule/VehicleStatusNotificationElement.h"

#include <tq/log/HasLogger.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qev {

/// The arbitration state: every known notification, parameter, channel type and channel,
/// and which notification each channel type shows. It decides by priority, displacement
/// behaviour, group, show-time phase, confirmation and retrigger, and reports every change,
/// timer request and presentation step to its observer, synchronously and in a fixed order.
///
/// Threading: no lock and no thread of its own. Only the core module's thread calls it (its
/// initialisation, start, stop and reinitialisation run while that thread processes
/// nothing). The observer is called on the calling thread, and must not call back into the
/// state. The state starts no timer itself: it asks the observer to, and the owner calls
/// `showtimeReached` / `retriggerTimerDurationExpired` when they expire, possibly late.
///
/// The operations are spread over QevState.cpp (construction, lookups, publication),
/// QevStateRegistries.cpp (channel types and channels), QevStateAdmission.cpp (admission,
/// priority and displacement), QevStateShowtimes.cpp (show times, confirmation, retrigger,
/// removal) and QevStateParameters.cpp.
class QevState : public tq::log::HasLogger {
public:
    /// The kind of an expired show-time timer.
    enum class ShowtimeType : std::uint32_t { MINIMAL = 0, SHORTENED = 1, NORMAL = 2 };

    using NotificationPtr = std::shared_ptr<Notification>;
    using NotificationList = std::vector<NotificationPtr>;
    using TimePoint = std::chrono::steady_clock::time_point;
    /// Source of the current steady-clock time, against which reported presentation starts
    /// are measured.
    using Clock = std::function<TimePoint()>;

    /// Length of the wait for a retrigger of a switched-off retrigger notification.
    static constexpr std::uint32_t RETRIGGER_DURATION_MS = 1300;

    /// An empty state on the steady clock.
    QevState();
    /// An empty state that reads the time from `clock` (tests run it on a simulated clock).
    explicit QevState(Clock clock);
    ~QevState() override;
    QevState(const QevState&) = delete;
    QevState& operator=(const QevState&) = delete;

    /// Replaces the receiver of every report; it is locked for each report and skipped
    /// when it is gone.
    void setQevStateObserver(std::weak_ptr<QevStateObserverBase> observer);
    /// Forgets every notification, parameter, channel type and channel, and makes a new
    /// vehicle-status element; nothing is reported. Always true.
    bool reinitialize();
    /// Announces the vehicle-status element; false when there is no observer.
    bool createVehicleStatusNotificationElement();

    // Read access; containers and element are the state's own.
    const NotificationList& getActiveNotifications() const { return activeNotifications_; }
    const std::vector<std::shared_ptr<ChannelType>>& getSupportedChannelTypes() const { return supportedChannelTypes_; }
    const std::vector<std::shared_ptr<Channel>>& getChannels() const { return channels_; }
    const std::map<std::string, std::shared_ptr<Parameter>>& getParameters() const { return parameters_; }
    /// Keyed by notification uuid.
    const std::map<std::string, NotificationPtr>& getNotifications() const { return notifications_; }
    const NotificationList& getReadyNotifications() const { return readyNotifications_; }
    const NotificationList& getRepeatBucket() const { return repeatBucket_; }
    std::shared_ptr<VehicleStatusNotificationElement> getVehicleStatusNotificationElement() const {
        return vehicleStatusNotificationElement_;
    }
    std::uint32_t getShowAtOffset() const { return showAtOffset_; }
    /// Milliseconds added to every show-time timer and written into showAt on activation.
    void setShowAtOffset(std::uint32_t milliseconds) { showAtOffset_ = milliseconds; }

    // Lookups: empty result when nothing matches; the first match wins.
    NotificationPtr getNotificationByUuid(const std::string& uuid) const;
    /// Searches the known notifications in uuid order.
    NotificationPtr getNotificationByNotificationId(const unsigned& id) const;
    NotificationPtr getActiveNotificationByUuid(const std::string& uuid) const;
    NotificationPtr getActiveNotificationByNotificationId(const unsigned& id) const;
    bool checkIfNotificationIsActive(const unsigned& id) const;
    std::shared_ptr<Channel> getChannelByUuid(const std::string& uuid) const;
    std::shared_ptr<ChannelType> getChannelTypeByUuid(const std::string& uuid) const;
    std::shared_ptr<ChannelType> getChannelTypeByName(const std::string& name) const;

    // Channel types: registered once, when the display output announces them; nothing is
    // reported for them.
    /// Refuses (false, warning) a missing channel type, one without name or uuid, and a
    /// duplicate uuid or name.
    bool addChannelType(std::shared_ptr<ChannelType> channelType);
    /// Adds shared copies in order and stops at the first refusal, keeping those added.
    bool addChannelTypes(std::vector<ChannelType> channelTypes);
    bool removeChannelType(const std::string& uuid);

    // Channels of display clients.
    /// Takes the channel object itself. Refuses an incomplete channel, a known uuid and an
    /// unknown channel type; replaces a registered channel of the same name; then brings
    /// the channel up to date with its channel type.
    bool addChannel(std::shared_ptr<Channel> channel);
    /// Reports channelDeleted; the channel type keeps showing what it shows.
    bool removeChannel(const std::string& uuid);
    /// Activating a channel brings it up to date with its channel type (and may pull a
    /// waiting notification into an idle channel type); deactivating changes nothing else.
    bool setChannelIsActive(std::string uuid, bool active);
    /// The busy priority is stored and published only; no rule reads it.
    bool setChannelBusyPrio(std::string uuid, unsigned busyPrio);
    /// Unlike setChannelIsActive, never brings the channel up to date.
    bool setChannelIsActiveAndBusyPrio(std::string uuid, bool active, unsigned busyPrio);

    // Admission, priority and displacement.
    /// Admits a notification freshly filled from the catalogue, whose parameters are
    /// already in the parameter table, or retriggers / revalidates the known one of its id.
    bool addValidNotification(NotificationPtr notification);
    /// Strict order of the lists: lower priority value first, then lower displacement
    /// behaviour. Both pointers must be set.
    static bool compareNotifications(const NotificationPtr& a, const NotificationPtr& b);
    /// Order in which changed channel types are published: channel types showing more
    /// important notifications first, a notification's master channel type before its
    /// other ones, idle channel types last. A strict weak order.
    static bool compareChannelTypes(const std::shared_ptr<ChannelType>& x, const std::shared_ptr<ChannelType>& y);
    /// Whether `incoming` may take `channelType` from `shown` now. Both must be set.
    bool displacementBehaviourCheck(const NotificationPtr& incoming, const NotificationPtr& shown,
                                    const std::string& channelType, bool sameGroupDisplaces) const;

    // Show times, confirmation, retrigger and removal.
    /// A display began to show the notification at `start`: asks for its show-time timers,
    /// shortened by the time already passed since `start`.
    bool presentationStarted(unsigned id, TimePoint start);
    bool showtimeReached(ShowtimeType type, unsigned id);
    /// A confirmation during the minimal show time is refused, unless its client was answered
    /// that it confirmed the notification while it waited (`promise`): then the notification
    /// has only begun to show since, and ends confirmed as after its minimal show time.
    bool confirmNotification(const std::string& uuid, ConfirmationPromise promise = ConfirmationPromise::NONE);
    /// True when the notification was valid.
    bool invalidateNotification(unsigned id);
    /// Always false.
    bool retriggerTimerDurationExpired(unsigned id, unsigned char retriggerRequestId);

    // Parameters.
    /// The table's parameter that now holds the data: the one of the same notification id
    /// and position, updated in place without a report, or a new one (reported).
    std::shared_ptr<Parameter> addOrUpdateParameter(const Parameter& data);
    /// Replaces the values of the parameter with the data's id and reports it.
    bool updateParameter(Parameter& data);
    /// Replaces every optional value of `target` by the data's (absent ones included).
    bool updateParameterByNewParameterData(std::shared_ptr<Parameter> target, const Parameter& data);

private:
    std::shared_ptr<QevStateObserverBase> observer() const { return observer_.lock(); }

    // Registries and publication.
    bool activeNotificationInNewActiveChannel(std::shared_ptr<Channel> channel);
    bool checkIfChannelsForChannelTypesOfNotificationAreRegistered(const NotificationPtr& notification) const;
    void notifyActiveNotificationChanges();
    void notifyActiveNotificationChanges(const std::shared_ptr<Channel>& channel);
    /// Names of the registered channel types showing a notification of this id.
    std::vector<std::string> channelTypesShowing(unsigned id) const;
    /// Takes every entry matching the predicate out of the ready list and the repeat bucket.
    void removeFromWaitingLists(const std::function<bool(const NotificationPtr&)>& matches);

    // Admission.
    /// The channel types the notification can take now; displaces the shown notifications
    /// whose master channel type it takes. Empty, displacing nobody, when it cannot take its
    /// own master channel type.
    std::vector<std::string> checkIfActiveNotificationCanBeActivated(NotificationPtr notification,
                                                                     bool sameGroupDisplaces);
    /// Shows the notification in the channel types it wins; the caller publishes.
    std::vector<std::string> activateNotification(NotificationPtr notification, bool fillIdleChannelTypes,
                                                  bool sameGroupDisplaces);
    /// Takes a shown notification off its channel types; it waits again, is finished, or
    /// is removed when it was switched off.
    void displaceActiveNotification(NotificationPtr shown);
    void addToReadyNotifications(NotificationPtr notification);
    void addToRepeatBucket(NotificationPtr notification);
    /// Candidates for the free channel types: the active and the fitting ready notifications
    /// by priority, then the fitting ones of the repeat bucket.
    NotificationList findNextNotificationsToSetInChannels(std::vector<std::string> freeChannelTypes) const;
    /// Fills the free channel types; true when a candidate obtained one.
    bool setNextNotificationsToActivate(std::vector<std::string> freeChannelTypes);
    bool setNextNotificationsToActivate(std::string channelType);
    /// A switch-on of a known notification that waits for a retrigger.
    bool retriggerKnownNotification(const NotificationPtr& known);

    // Show times and end of presentation.
    /// Asks for a timer for each show time that has one, shortened by `elapsedMs` (to no
    /// less than 0).
    void startShowtimeTimers(const NotificationPtr& notification, std::uint32_t elapsedMs);
    /// Takes a shown notification out of the active list and its channel types, finished or
    /// not; the freed channel types stay empty.
    bool deactivateNotification(NotificationPtr notification, bool finish);
    /// Ends a presentation: finishes it, refills and publishes the freed channel types, and
    /// removes the notification when it was switched off.
    void deactivateAndSetNotifications(NotificationPtr notification);
    /// Forgets a notification that is not shown, with its parameters.
    bool removeNotification(const std::string& uuid);
    /// The step after a minimal or shortened show time: let waiting notifications compete
    /// for the channel types of `notification`, or end it when it was switched off.
    bool afterShowtimeStep(const NotificationPtr& notification);

    Clock clock_;
    std::weak_ptr<QevStateObserverBase> observer_;
    NotificationList activeNotifications_;
    std::vector<std::shared_ptr<ChannelType>> supportedChannelTypes_;
    std::vector<std::shared_ptr<Channel>> channels_;
    std::map<std::string, std::shared_ptr<Parameter>> parameters_;
    std::map<std::string, NotificationPtr> notifications_;
    NotificationList readyNotifications_;
    NotificationList repeatBucket_;
    std::shared_ptr<VehicleStatusNotificationElement> vehicleStatusNotificationElement_;
    std::uint32_t showAtOffset_ = 0;
    std::uint32_t retriggerDuration_ = RETRIGGER_DURATION_MS;
};

}  // namespace qev
