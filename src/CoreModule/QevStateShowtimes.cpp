// Show times, confirmation, retrigger and removal of qev::QevState.

#include "CoreModule/QevState.h"

#include <algorithm>
#include <limits>

namespace qev {

using tq::log::LogLevel;
using ShowState = Notification::ShowState;
using PresentationState = Notification::PresentationState;
using ConfirmationPossibility = Notification::ConfirmationPossibility;

// Starts only the timers whose show time is set; NO_SHOWTIME_TIMER skips that timer. Without a
// receiver nothing is started.
void QevState::startShowtimeTimers(const NotificationPtr& notification, std::uint32_t elapsedMs) {
    const auto receiver = observer();
    if (!receiver) {
        return;
    }
    const auto id = notification->getId();
    const auto remaining = [this, elapsedMs](std::uint32_t showtimeSeconds) {
        // Unsigned 32-bit arithmetic, as the timers take it.
        const std::uint32_t duration = showAtOffset_ + showtimeSeconds * 1000u;
        // Suppose showAtOffset_ is 500 and the minimal show time is 3 s, so the duration is 3500.
        // With 1200 ms elapsed the timer gets 2300 ms; with 4000 ms elapsed it gets 0.
        return elapsedMs < duration ? duration - elapsedMs : 0u;
    };
    if (notification->getMinimalShowtime() != Notification::NO_SHOWTIME_TIMER) {
        receiver->startMinimalShowtimeTimer(remaining(notification->getMinimalShowtime()), id);
    }
    if (notification->getShortenedShowtime() != Notification::NO_SHOWTIME_TIMER) {
        receiver->startShortenedShowtimeTimer(remaining(notification->getShortenedShowtime()), id);
    }
    if (notification->getNormalShowtime() != Notification::NO_SHOWTIME_TIMER) {
        receiver->startNormalShowtimeTimer(remaining(notification->getNormalShowtime()), id);
    }
}

bool QevState::presentationStarted(unsigned id, TimePoint start) {
    const auto active = getActiveNotificationByNotificationId(id);
    if (!active) {
        TQ_LOG_WARN(*this) << "Could not start timers for notification 0x" << HexId{id}
                           << ". This notification is not active.";
        return false;
    }
    if (!observer()) {
        TQ_LOG_VERBOSE(*this) << "Timers couldn't be started for activated Notification=" << HexId{id};
        return false;
    }
    // A start in the future counts as just now.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock_() - start).count();
    const auto elapsedMs = static_cast<std::uint32_t>(
        std::clamp<decltype(elapsed)>(elapsed, 0, std::numeric_limits<std::uint32_t>::max()));
    startShowtimeTimers(active, elapsedMs);
    TQ_LOG_VERBOSE(*this) << "Started timers for activated Notification=" << HexId{id};
    return true;
}

// The show state only moves forward, from SHOWN to MINIMAL and then SHORTENED reached, and the
// normal step ends the notification. Each reach sets both states and reports notificationUpdated
// and then the milestone. For example, a NORMAL timer arriving while SHOWN reports minimal, then
// shortened, then normal, and then deactivates. A timer for a phase already passed, such as
// MINIMAL after MINIMAL_SHOWTIME_REACHED, is dropped with false.
bool QevState::showtimeReached(ShowtimeType type, unsigned id) {
    const auto active = getActiveNotificationByNotificationId(id);
    if (!active) {
        TQ_LOG_WARN(*this) << "Show time reached for notification with ID 0x" << HexId{id}
                           << " which is not active anymore.";
        return false;
    }
    const auto reach = [this, &active, id](ShowState showState, PresentationState presentationState) {
        active->setShowState(showState);
        active->setPresentationState(presentationState);
        if (const auto receiver = observer()) {
            receiver->notificationUpdated(active);
            if (presentationState == PresentationState::MINIMAL_DURATION_REACHED) {
                receiver->notifyThatMinimalPresentationShowtimeReached(id);
            } else {
                receiver->notifyThatShortenedPresentationShowtimeReached(id);
            }
        }
    };
    const auto simulateMissing = [this, id](const char* missing) {
        TQ_LOG_WARN(*this) << "Unexpected showtime reached for 0x" << HexId{id} << "! Simulate missing showstate "
                           << missing;
    };

    auto before = active->getShowState();
    if (before == ShowState::SHOWN && type == ShowtimeType::MINIMAL) {
        reach(ShowState::MINIMAL_SHOWTIME_REACHED, PresentationState::MINIMAL_DURATION_REACHED);
        return afterShowtimeStep(active);
    }
    if (before == ShowState::SHOWN && (type == ShowtimeType::SHORTENED || type == ShowtimeType::NORMAL)) {
        // A later timer fired first: the phases it skipped are reported before it.
        simulateMissing("SHORTENED_SHOWTIME");
        reach(ShowState::MINIMAL_SHOWTIME_REACHED, PresentationState::MINIMAL_DURATION_REACHED);
        before = ShowState::MINIMAL_SHOWTIME_REACHED;
    }
    if (before == ShowState::MINIMAL_SHOWTIME_REACHED) {
        if (type == ShowtimeType::SHORTENED) {
            reach(ShowState::SHORTENED_SHOWTIME_REACHED, PresentationState::SHORTENED_DURATION_REACHED);
            return afterShowtimeStep(active);
        }
        if (type == ShowtimeType::NORMAL) {
            simulateMissing("NORMAL_SHOWTIME");
            reach(ShowState::SHORTENED_SHOWTIME_REACHED, PresentationState::SHORTENED_DURATION_REACHED);
            before = ShowState::SHORTENED_SHOWTIME_REACHED;
        }
    }
    // Only the presentation state changes here. The show state stays SHORTENED_SHOWTIME_REACHED
    // until deactivation sets it to DEACTIVATED.
    if (before == ShowState::SHORTENED_SHOWTIME_REACHED && type == ShowtimeType::NORMAL) {
        active->setPresentationState(PresentationState::NORMAL_DURATION_REACHED);
        if (const auto receiver = observer()) {
            receiver->notificationUpdated(active);
            receiver->notifyThatNormalPresentationShowtimeReached(id);
        }
        // Finishes it, frees its channel types for waiting notifications, and removes the record
        // if it has been invalidated.
        deactivateAndSetNotifications(active);
        return true;
    }
    TQ_LOG_WARN(*this) << "Show time reached for notification with ID 0x" << HexId{id}
                       << " which is too late! Event dropped!";
    return false;
}

// Always returns true. For a valid notification, the channel types returned by channelTypesShowing
// for its id are offered to setNextNotificationsToActivate, and active notification changes are
// published only if that call reports a change.
bool QevState::afterShowtimeStep(const NotificationPtr& notification) {
    const auto shownIn = channelTypesShowing(notification->getId());
    if (!notification->isValid()) {
        // Switched off while its minimal show time ran: it ends now.
        deactivateAndSetNotifications(notification);
    } else if (setNextNotificationsToActivate(shownIn)) {
        notifyActiveNotificationChanges();
    }
    return true;
}

// Returns false for null or for a notification that is not active. The observer's
// stopShowtimeTimers is sent for each deactivation. Only with finish is the presentation state set
// to FINISHED and reported; otherwise it keeps its current value.
bool QevState::deactivateNotification(NotificationPtr notification, bool finish) {
    if (!notification) {
        TQ_LOG_ERROR(*this) << "Notification can not be deactivated because it is null.";
        return false;
    }
    const auto id = notification->getId();
    if (!checkIfNotificationIsActive(id)) {
        TQ_LOG_ERROR(*this) << "Notification with id=0x" << HexId{id}
                            << " can not be deactivated, because the notification to deactivate is not active.";
        return false;
    }
    // Every entry with this id is removed, not just the first one.
    activeNotifications_.erase(std::remove_if(activeNotifications_.begin(), activeNotifications_.end(),
                                              [id](const NotificationPtr& n) { return n->getId() == id; }),
                               activeNotifications_.end());
    notification->setShowState(ShowState::DEACTIVATED);
    // Only channel types showing this id are cleared. Channel types showing other notifications
    // keep them.
    for (const auto& channelType : supportedChannelTypes_) {
        const auto shown = channelType->getActiveNotification();
        if (shown && shown->getId() == id) {
            TQ_LOG_DEBUG(*this) << "Set active Notification to null in active channels with " << *channelType;
            channelType->setActiveNotification(nullptr);
        }
    }
    if (const auto receiver = observer()) {
        receiver->stopShowtimeTimers(id);
        if (finish) {
            notification->setPresentationState(PresentationState::FINISHED);
            receiver->notificationUpdated(notification);
            receiver->notifyThatPresentationFinished(id);
        }
    }
    return true;
}

void QevState::deactivateAndSetNotifications(NotificationPtr notification) {
    if (!notification) {
        TQ_LOG_WARN(*this)
            << "Notification cannot be deactivated because it's a nullptr. Activating notification in every "
               "empty channel ";
        return;
    }
    // Taken before deactivateNotification, because that call sets the channel types' active
    // notification to null.
    const auto freed = channelTypesShowing(notification->getId());
    deactivateNotification(notification, true);
    setNextNotificationsToActivate(freed);
    notifyActiveNotificationChanges();
    // An invalid record leaves the map only here, once it is no longer shown. This is how an
    // invalidation that was deferred during the minimal show time is finally carried out.
    if (!notification->isValid()) {
        TQ_LOG_INFO(*this) << "Notification with id=0x" << HexId{notification->getId()}
                           << " will be removed, because it is not active and not valid.";
        removeNotification(notification->getUuid());
    }
}

// Refuses in order: unknown UUID, confirmation not possible, already confirmed, and then a started
// presentation that did not come from the repeat bucket. That last case is refused unless the
// promise is ACCEPTED_WHILE_WAITING.
bool QevState::confirmNotification(const std::string& uuid, ConfirmationPromise promise) {
    const auto confirmed = getNotificationByUuid(uuid);
    if (!confirmed) {
        TQ_LOG_WARN(*this) << "Notification with UUID: " << uuid << " does not exist. So it can not be confirmed.";
        return false;
    }
    if (confirmed->getConfirmationPossibility() != ConfirmationPossibility::POSSIBLE) {
        TQ_LOG_WARN(*this) << "Confirmation not required for notification: " << *confirmed;
        return false;
    }
    if (confirmed->wasConfirmedByUser()) {
        TQ_LOG_WARN(*this) << "Notification: " << *confirmed
                           << " was already confirmed. So it can not be confirmed again.";
        return false;
    }
    const auto id = confirmed->getId();
    if (!confirmed->wasInRepeatBucket() && confirmed->getPresentationState() == PresentationState::STARTED) {
        if (promise != ConfirmationPromise::ACCEPTED_WHILE_WAITING) {
            // Too early: its minimal show time still runs. Republished so that the display
            // shows it unconfirmed again.
            if (const auto receiver = observer()) {
                receiver->notificationUpdated(confirmed);
            }
            TQ_LOG_WARN(*this) << "Notifications is in repeat bucket or show state is READY: " << *confirmed
                               << ". So it can not be confirmed.";
            return false;
        }
        // Its client was told that it confirmed the notification while it waited: shown only
        // since then, it ends as a confirmed one all the same.
        TQ_LOG_INFO(*this) << "Notification: " << *confirmed
                           << " was confirmed while it waited and has been started since. So it is confirmed.";
    }
    // The confirmed flag is set before deactivation, so the finished notification reaches the
    // observer already marked as confirmed.
    confirmed->setConfirmedByUser(true);
    TQ_LOG_DEBUG(*this) << "Confirmed notification: " << *confirmed;
    if (const auto receiver = observer()) {
        receiver->notifyThatNotificationWasConfirmed(id);
    }
    // An active notification is finished through the usual deactivation path, which also removes
    // it if it is invalid.
    if (checkIfNotificationIsActive(id)) {
        deactivateAndSetNotifications(confirmed);
        return true;
    }
    TQ_LOG_WARN(*this) << "Confirmed notification is not active: " << *confirmed;
    // Confirmed while waiting: finished without being shown.
    confirmed->setWasInRepeatBucket(false);
    removeFromWaitingLists([&uuid = confirmed->getUuid()](const NotificationPtr& n) { return n->getUuid() == uuid; });
    confirmed->setShowState(ShowState::DEACTIVATED);
    confirmed->setPresentationState(PresentationState::FINISHED);
    if (const auto receiver = observer()) {
        receiver->notificationUpdated(confirmed);
        receiver->notifyThatPresentationFinished(id);
    }
    return true;
}

// A missing observer is only logged, and the invalidation still proceeds. Returns false for
// INVALID_ID, an unknown id or an already invalid notification.
bool QevState::invalidateNotification(unsigned id) {
    if (id == Notification::INVALID_ID) {
        TQ_LOG_ERROR(*this) << "Notification can not be invalidated because the notification id 0x" << HexId{id}
                            << " is not valid";
        return false;
    }
    const auto receiver = observer();
    if (!receiver) {
        TQ_LOG_WARN(*this)
            << "The QEVStateObserverBase is not accessible during current notification invalidation attempt.";
    }
    const auto invalidated = getNotificationByNotificationId(id);
    if (!invalidated) {
        TQ_LOG_ERROR(*this) << "Notification 0x" << HexId{id}
                            << " can not be invalidated because it is not existing in the map";
        if (receiver) {
            receiver->notifyThatNotificationIsInvalid(id);
        }
        return false;
    }
    if (!invalidated->isValid()) {
        TQ_LOG_WARN(*this) << "Notification can not be invalidated because it is already invalid: " << *invalidated;
        if (receiver) {
            receiver->notifyThatNotificationIsInvalid(id);
        }
        return false;
    }
    if (receiver) {
        receiver->notifyThatNotificationIsInvalid(id);
    }

    if (invalidated->isRetriggerNotification()) {
        // It stays valid for the retrigger wait; the wait's expiry invalidates it for good.
        const auto requestId = static_cast<std::uint8_t>(invalidated->getRetriggerRequestId() + 1);
        invalidated->setRetriggerRequestId(requestId);
        invalidated->setWaitsForRetriggering(true);
        TQ_LOG_VERBOSE(*this)
            << "Condition of notification id=0x" << HexId{id}
            << " was invalidated. But notification is still valid because it is a retrigger notification. "
               "Starting retrigger timer for notification. With RetriggerRequestId="
            << static_cast<unsigned>(requestId);
        if (receiver) {
            receiver->startRetriggerTimer(retriggerDuration_, id, requestId);
        }
        return true;
    }

    // What happens next depends on display state. A notification that is not active is removed at
    // once. An active one past its minimal show time is deactivated, and
    // deactivateAndSetNotifications removes it. An active one still within its minimal show time
    // stays shown until afterShowtimeStep ends it.
    invalidated->setIsValid(false);
    TQ_LOG_VERBOSE(*this) << "Notification id=0x" << HexId{id} << " was invalidated.";
    if (!checkIfNotificationIsActive(id)) {
        removeNotification(invalidated->getUuid());
    } else if (invalidated->getShowState() == ShowState::MINIMAL_SHOWTIME_REACHED ||
               invalidated->getShowState() == ShowState::SHORTENED_SHOWTIME_REACHED) {
        deactivateAndSetNotifications(invalidated);
    } else {
        // Shown for less than its minimal show time: the minimal step ends it.
        TQ_LOG_VERBOSE(*this) << "Notification id=0x" << HexId{id}
                              << " was invalidated, but stays as the currently activeNotification, because the minimal "
                                 "show time is not yet reached.";
    }
    return true;
}

// Always returns false. For example, if invalidation raised the request id from 2 to 3, an expiry
// carrying 2 is ignored.
bool QevState::retriggerTimerDurationExpired(unsigned id, unsigned char retriggerRequestId) {
    const auto waiting = getNotificationByNotificationId(id);
    const auto logExpiry = [this, id, retriggerRequestId](const char* outcome) {
        TQ_LOG_VERBOSE(*this) << "Retrigger duration expired for notification ID=0x" << HexId{id}
                              << " and RetriggerRequestId=" << HexId{retriggerRequestId} << outcome;
    };
    if (!waiting || waiting->getRetriggerRequestId() != retriggerRequestId) {
        logExpiry(". Notification is not there or RetriggerRequestId was increased.");
    } else if (waiting->isValid() && waiting->waitsForRetriggering()) {
        logExpiry(" which was not retriggered. Notification will be invalidated.");
        // Both retrigger flags are cleared first, so invalidateNotification takes the
        // non-retrigger path. Without this, the call would start another retrigger timer instead
        // of invalidating the notification.
        waiting->setWaitsForRetriggering(false);
        waiting->setIsRetriggerNotification(false);
        invalidateNotification(id);
    } else {
        logExpiry(" which was already retriggered. Nothing to do.");
    }
    return false;
}

// The steps run in order: detach from the vehicle status element, leave the waiting lists, leave
// the map, report notificationDeleted, then drop the notification's parameters. Entries in
// activeNotifications_ are not touched here.
bool QevState::removeNotification(const std::string& uuid) {
    const auto removed = getNotificationByUuid(uuid);
    if (!removed) {
        TQ_LOG_WARN(*this) << "Notification with UUID: " << uuid
                           << " could not be removed, because this notification is not in the map.";
        return false;
    }
    // `uuid` may belong to the removed record; from here on only the record's own is used.
    const std::string& removedUuid = removed->getUuid();
    // Stays empty for a notification that is not a vehicle status one, so the observer gets an
    // empty element pointer in that case.
    std::shared_ptr<VehicleStatusNotificationElement> element;
    if (removed->isVehicleStatus()) {
        vehicleStatusNotificationElement_->removeVehicleStatusNotification(removedUuid);
        element = vehicleStatusNotificationElement_;
    }
    removeFromWaitingLists([&removedUuid](const NotificationPtr& n) { return n->getUuid() == removedUuid; });
    notifications_.erase(removedUuid);
    const auto id = removed->getId();
    TQ_LOG_VERBOSE(*this) << "Notification id=0x" << HexId{id} << " was removed.";
    if (const auto receiver = observer()) {
        receiver->notificationDeleted(removedUuid, element);
    }
    // Each parameter that is dropped is reported through parameterDeleted, after
    // notificationDeleted has been sent.
    for (const auto& parameter : removed->getParameters()) {
        const auto entry = parameters_.find(parameter->id);
        // Only the notification's own parameter object leaves the table: an entry under a
        // colliding id belongs to another notification.
        if (entry != parameters_.end() && entry->second == parameter) {
            parameters_.erase(entry);
            if (const auto receiver = observer()) {
                receiver->parameterDeleted(parameter->id);
            }
        } else {
            TQ_LOG_WARN(*this) << "Parameter with ID: " << parameter->id << "of notification id=0x" << HexId{id}
                               << " could not be removed, because this parameter is not in the map.";
        }
    }
    return true;
}

}  // namespace qev
