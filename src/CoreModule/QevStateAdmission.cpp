// Admission, priority and displacement of qev::QevState.

#include "CoreModule/QevState.h"

#include <algorithm>
#include <tuple>

namespace qev {

using tq::log::LogLevel;
using ShowState = Notification::ShowState;
using PresentationState = Notification::PresentationState;
using DisplacementBehaviour = Notification::DisplacementBehaviour;
using RepeatStrategy = Notification::RepeatStrategy;

namespace {

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

void eraseAll(std::vector<std::string>& names, const std::string& name) {
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
}

// True from the minimal show time on, because a notification that reached its shortened show time
// has also passed its minimal one.
bool reachedMinimalShowtime(const Notification& n) {
    return n.getShowState() == ShowState::MINIMAL_SHOWTIME_REACHED ||
           n.getShowState() == ShowState::SHORTENED_SHOWTIME_REACHED;
}

bool reachedShortenedShowtime(const Notification& n) {
    return n.getShowState() == ShowState::SHORTENED_SHOWTIME_REACHED;
}

// The list is kept in order, so inserting after every entry that does not go after the new
// one gives the order of appending and sorting stably, without the sort.
void insertSorted(QevState::NotificationList& list, QevState::NotificationPtr notification) {
    // Example: entries with priorities 1, 3, 3, 5 and a new entry of priority 3 with equal
    // behaviour. upper_bound stops at the 5, so the new entry goes in at index 3, after both 3s.
    const auto position = std::upper_bound(list.begin(), list.end(), notification, &QevState::compareNotifications);
    list.insert(position, std::move(notification));
}

}  // namespace

// A lower priority value is more important. Behaviour breaks ties by its numeric value. When both
// are equal neither goes first, so the lists keep such entries in arrival order.
bool QevState::compareNotifications(const NotificationPtr& a, const NotificationPtr& b) {
    if (a->getPriority() != b->getPriority()) {
        return a->getPriority() < b->getPriority();
    }
    return static_cast<std::uint32_t>(a->getDisplacementBehaviour()) <
           static_cast<std::uint32_t>(b->getDisplacementBehaviour());
}

bool QevState::compareChannelTypes(const std::shared_ptr<ChannelType>& x, const std::shared_ptr<ChannelType>& y) {
    // A total key instead of the pairwise rules "idle last, master first among the channel
    // types of one notification, else by notification order": those rules put a master
    // channel type before itself and are not transitive across equally ranked
    // notifications, which a sort must not be given. The key orders every pair the rules
    // decide in the same way; the notification id only groups the channel types of one
    // notification among equally ranked ones.
    const auto key = [](const ChannelType& type) {
        const auto shown = type.getActiveNotification();
        if (!shown) {
            // An idle channel type has true in its first field, and true sorts after false, so
            // every idle one comes last; its zero fields make idle ones tie among themselves.
            return std::make_tuple(true, 0u, 0u, 0u, false);
        }
        // The last field is false only for the master channel type. Example: a priority 2
        // notification with master A, shown in A and B, gives A the key ending false and B the key
        // ending true, so A comes first.
        return std::make_tuple(false, shown->getPriority(), static_cast<std::uint32_t>(shown->getDisplacementBehaviour()),
                               shown->getId(), shown->getMasterChannelType() != type.getName());
    };
    // Tuples compare lexicographically, which gives stable_sort the strict weak order it needs.
    return key(*x) < key(*y);
}

// The rules are tried in a fixed order: shared channel type, same group, master of neither,
// repeat-bucket origin, priority, then the incoming notification's behaviour. The first rule that
// applies decides.
bool QevState::displacementBehaviourCheck(const NotificationPtr& incoming, const NotificationPtr& shown,
                                          const std::string& channelType, bool sameGroupDisplaces) const {
    if (!contains(incoming->getChannelTypes(), channelType) || !contains(shown->getChannelTypes(), channelType)) {
        TQ_LOG_INFO(*this) << "Displacement behavior invalid, one or both of the notifications (incoming: "
                           << incoming->getId() << ", active: " << shown->getId() << "don't contain the channel type "
                           << channelType;
        return false;
    }
    // With the flag set, two notifications of the same real group always displace each other,
    // ahead of any priority or show-time rule; NO_GROUP never counts as a shared group.
    if (sameGroupDisplaces && incoming->getGroup() == shown->getGroup() && incoming->getGroup() != Notification::NO_GROUP) {
        return true;
    }
    // On a channel type that is master for neither notification, the shown one gives way once its
    // minimal show time has passed, whatever the priorities.
    if (channelType != incoming->getMasterChannelType() && channelType != shown->getMasterChannelType()) {
        return reachedMinimalShowtime(*shown);
    }
    // When both came from the repeat bucket, the shown one gives way only after its shortened show
    // time.
    if (incoming->wasInRepeatBucket() && shown->wasInRepeatBucket()) {
        return reachedShortenedShowtime(*shown);
    }
    // A shown repeat-bucket notification always gives way to one that was never in the bucket.
    if (shown->wasInRepeatBucket()) {
        return true;
    }
    // A repeat-bucket notification takes a channel type from a regular one only when the shown one
    // would go to the repeat bucket itself and has reached its shortened show time.
    if (incoming->wasInRepeatBucket()) {
        return shown->getRepeatStrategy() == RepeatStrategy::TO_REPEAT_BUCKET && reachedShortenedShowtime(*shown);
    }
    // An equal or larger priority value waits for the shown notification's shortened show time;
    // for example, incoming priority 4 against shown priority 4 waits.
    if (incoming->getPriority() >= shown->getPriority()) {
        return reachedShortenedShowtime(*shown);
    }
    // Only a strictly more important incoming notification reaches this point, and its own
    // behaviour decides how long the shown one is protected.
    switch (incoming->getDisplacementBehaviour()) {
        case DisplacementBehaviour::IMMEDIATELY:
            return true;
        case DisplacementBehaviour::AFTER_MINIMAL_SHOWTIME:
            return reachedMinimalShowtime(*shown);
        case DisplacementBehaviour::AFTER_SHORTENED_SHOWTIME:
            return reachedShortenedShowtime(*shown);
        default:
            TQ_LOG_WARN(*this) << "Invalid displacement behavior of notification " << *incoming;
            return false;
    }
}

// Walks the notification's channel types in their listed order. It collects the ones it can take
// and, separately, each shown notification whose master channel type it takes, each listed once by
// id.
std::vector<std::string> QevState::checkIfActiveNotificationCanBeActivated(NotificationPtr notification,
                                                                           bool sameGroupDisplaces) {
    if (!notification) {
        TQ_LOG_VERBOSE(*this) << "Not able to check if active notification should be displaced by next notification to "
                                 "activate, because the next notification to activate is null.";
        return {};
    }
    // A notification that is already active counts as holding its master, so it can collect
    // further channel types without retaking the master.
    bool masterObtained = checkIfNotificationIsActive(notification->getId());
    if (activeNotifications_.empty()) {
        TQ_LOG_VERBOSE(*this)
            << "No displacement of active notification necessary, because there is no active notification.";
        // With nothing active, every listed name is returned, registered or not, and nobody is
        // displaced.
        return notification->getChannelTypes();
    }
    std::vector<std::string> obtained;
    NotificationList toDisplace;
    for (const auto& name : notification->getChannelTypes()) {
        const auto channelType = getChannelTypeByName(name);
        if (!channelType) {
            continue;
        }
        const auto shown = channelType->getActiveNotification();
        // A channel type that already shows this id is not returned again. A failed displacement
        // check leaves the channel type to its shown notification.
        if (shown && (shown->getId() == notification->getId() ||
                      !displacementBehaviourCheck(notification, shown, name, sameGroupDisplaces))) {
            continue;
        }
        obtained.push_back(name);
        // A shown notification is displaced only when it loses its master channel type; losing one
        // of its other channel types does not displace it.
        if (shown && name == shown->getMasterChannelType() &&
            std::none_of(toDisplace.begin(), toDisplace.end(),
                         [&shown](const NotificationPtr& n) { return n->getId() == shown->getId(); })) {
            toDisplace.push_back(shown);
        }
        if (name == notification->getMasterChannelType()) {
            masterObtained = true;
        }
    }
    // A notification that cannot take its master channel type takes nothing, and
    // displaces nobody.
    if (!masterObtained) {
        return {};
    }
    // Displacement runs only after the whole walk, so a refused activation leaves every shown
    // notification untouched.
    for (const auto& shown : toDisplace) {
        displaceActiveNotification(shown);
    }
    return obtained;
}

// Returns empty, in this order, for: null, no channel types, already active, a listed channel type
// without a registered channel, or no obtainable channel type.
std::vector<std::string> QevState::activateNotification(NotificationPtr notification, bool fillIdleChannelTypes,
                                                        bool sameGroupDisplaces) {
    if (!notification) {
        TQ_LOG_ERROR(*this) << "Notification can not be activated because it is null.";
        return {};
    }
    const auto id = notification->getId();
    if (notification->getChannelTypes().empty()) {
        TQ_LOG_INFO(*this) << "Notification has no channels defined: " << HexId{id};
        return {};
    }
    if (checkIfNotificationIsActive(id)) {
        TQ_LOG_INFO(*this) << "Notification is already active: " << HexId{id};
        return {};
    }
    if (!checkIfChannelsForChannelTypesOfNotificationAreRegistered(notification)) {
        TQ_LOG_WARN(*this) << "There is no channel registered with a needed channelType for the notificationid=0x"
                           << HexId{id};
        return {};
    }
    const auto obtained = checkIfActiveNotificationCanBeActivated(notification, sameGroupDisplaces);
    if (obtained.empty()) {
        TQ_LOG_INFO(*this) << "Notification cannot be activated yet: " << HexId{id};
        return {};
    }

    // The notification is inserted into the active list before the cleanup, so the predicate below
    // also takes this notification out of the ready list and the repeat bucket.
    insertSorted(activeNotifications_, notification);
    removeFromWaitingLists([this](const NotificationPtr& n) { return checkIfNotificationIsActive(n->getId()); });

    // IMMEDIATELY notifications get showAt 0; every other behaviour gets the configured offset.
    notification->setShowAt(notification->getDisplacementBehaviour() == DisplacementBehaviour::IMMEDIATELY ? 0
                                                                                                          : showAtOffset_);
    notification->setPresentationState(PresentationState::STARTED);
    notification->setShowState(ShowState::SHOWN);
    // The show-time timers start only when a display reports the start of the presentation.
    if (const auto receiver = observer()) {
        receiver->notifyThatPresentationStarted(id);
    }

    // Every channel type the notification won now shows it. With filling set, the registered
    // channel types it did not win and that show nothing are collected.
    std::vector<std::string> idle;
    for (const auto& channelType : supportedChannelTypes_) {
        if (contains(obtained, channelType->getName())) {
            channelType->setActiveNotification(notification);
        } else if (fillIdleChannelTypes && !channelType->getActiveNotification()) {
            idle.push_back(channelType->getName());
        }
    }
    // Refilling calls back into activation with filling switched off, so the recursion goes only
    // one level deep.
    if (fillIdleChannelTypes && !idle.empty()) {
        setNextNotificationsToActivate(idle);
    }
    TQ_LOG_INFO(*this) << "Set active Notification=" << HexId{id};
    // The caller publishes; this method never calls notifyActiveNotificationChanges.
    return obtained;
}

void QevState::displaceActiveNotification(NotificationPtr shown) {
    if (!shown) {
        TQ_LOG_WARN(*this) << "There is no active notification to displace!";
        return;
    }
    const auto id = shown->getId();
    // POSTPONED is reported before the notification is taken off, so the observer sees the
    // postponement even when the notification is then removed.
    shown->setPresentationState(PresentationState::POSTPONED);
    if (const auto receiver = observer()) {
        receiver->notificationUpdated(shown);
        receiver->notifyThatPresentationPostponed(id);
    }
    if (!shown->isValid()) {
        // Switched off while it was shown: it leaves with its channel types.
        deactivateNotification(shown, true);
        TQ_LOG_INFO(*this) << "Notification with id=0x" << HexId{id}
                           << " will be removed, because it is not active and not valid.";
        removeNotification(shown->getUuid());
        return;
    }

    // The show state is saved before deactivateNotification, so that the branch below uses the
    // state the notification had while it was shown.
    const auto before = shown->getShowState();
    deactivateNotification(shown, false);
    shown->setPresentationState(PresentationState::INITIALIZED);
    // After the shortened show time the repeat strategy decides: the ready list, the repeat bucket
    // (marked so that the displacement rules later treat it as such), or finished with no queue.
    if (before == ShowState::SHORTENED_SHOWTIME_REACHED) {
        switch (shown->getRepeatStrategy()) {
            case RepeatStrategy::TO_READY_LIST:
                shown->setShowState(ShowState::READY);
                addToReadyNotifications(shown);
                break;
            case RepeatStrategy::TO_REPEAT_BUCKET:
                shown->setShowState(ShowState::READY);
                shown->setWasInRepeatBucket(true);
                addToRepeatBucket(shown);
                break;
            case RepeatStrategy::NO_REPEAT:
                shown->setPresentationState(PresentationState::FINISHED);
                break;
            default:
                break;
        }
    } else if (before == ShowState::SHOWN || before == ShowState::MINIMAL_SHOWTIME_REACHED) {
        // Displaced early: back to where it waited before.
        shown->setShowState(ShowState::READY);
        // The notification returns to the list it came from, chosen by its wasInRepeatBucket flag.
        if (shown->wasInRepeatBucket()) {
            addToRepeatBucket(shown);
        } else {
            addToReadyNotifications(shown);
        }
    }
    // The second report is "finished" for NO_REPEAT and "initialized" otherwise. A notification in
    // any other show state also ends up initialized, but is put in neither list.
    if (const auto receiver = observer()) {
        receiver->notificationUpdated(shown);
        if (shown->getPresentationState() == PresentationState::FINISHED) {
            receiver->notifyThatPresentationFinished(id);
        } else {
            receiver->notifyThatPresentationInitialized(id);
        }
    }
}

void QevState::addToReadyNotifications(NotificationPtr notification) {
    if (!notification) {
        TQ_LOG_WARN(*this) << "Can not add notification to ready notifications, because it is null";
        return;
    }
    insertSorted(readyNotifications_, std::move(notification));
}

void QevState::addToRepeatBucket(NotificationPtr notification) {
    if (!notification) {
        TQ_LOG_WARN(*this) << "Can not add notification to the repeat bucket, because it is null";
        return;
    }
    // First in, first out: the repeat bucket is never sorted.
    repeatBucket_.push_back(std::move(notification));
}

// Starts from the active notifications so that shown ones compete for the free channel types too.
// Waiting ones are chosen greedily in list order, and each chosen one removes all its channel
// types from the free set, so a later one whose master is among them is skipped.
QevState::NotificationList QevState::findNextNotificationsToSetInChannels(std::vector<std::string> freeChannelTypes) const {
    NotificationList candidates = activeNotifications_;
    const auto chooseFrom = [&](const NotificationList& waiting) {
        for (const auto& n : waiting) {
            if (freeChannelTypes.empty()) {
                break;
            }
            // Only a notification whose master channel type is free may take any of them.
            if (contains(freeChannelTypes, n->getMasterChannelType()) &&
                checkIfChannelsForChannelTypesOfNotificationAreRegistered(n)) {
                candidates.push_back(n);
                for (const auto& name : n->getChannelTypes()) {
                    eraseAll(freeChannelTypes, name);
                }
            }
        }
    };
    chooseFrom(readyNotifications_);
    // Sorting happens after the ready list and before the repeat bucket, so active and ready
    // notifications interleave by priority while repeat-bucket entries follow in arrival order.
    std::stable_sort(candidates.begin(), candidates.end(), &QevState::compareNotifications);
    // Whatever their priority, notifications of the repeat bucket come after all others.
    chooseFrom(repeatBucket_);
    return candidates;
}

bool QevState::setNextNotificationsToActivate(std::vector<std::string> freeChannelTypes) {
    const auto candidates = findNextNotificationsToSetInChannels(freeChannelTypes);
    bool obtainedAny = false;
    for (const auto& candidate : candidates) {
        if (freeChannelTypes.empty()) {
            break;
        }
        std::vector<std::string> obtained;
        // An already active candidate only takes the free channel types it wins; the check can
        // still displace notifications whose master channel type it takes.
        if (checkIfNotificationIsActive(candidate->getId())) {
            obtained = checkIfActiveNotificationCanBeActivated(candidate, false);
            for (const auto& name : obtained) {
                const auto channelType = getChannelTypeByName(name);
                if (channelType && contains(freeChannelTypes, name)) {
                    channelType->setActiveNotification(candidate);
                }
            }
        } else {
            // An inactive candidate goes through full activation, without filling idle channel
            // types and without same-group displacement.
            obtained = activateNotification(candidate, false, false);
        }
        if (!obtained.empty()) {
            obtainedAny = true;
        }
        // Obtained names leave the free set, so no later candidate can take them.
        for (const auto& name : obtained) {
            eraseAll(freeChannelTypes, name);
        }
    }
    return obtainedAny;
}

bool QevState::setNextNotificationsToActivate(std::string channelType) {
    return setNextNotificationsToActivate(std::vector<std::string>{std::move(channelType)});
}

bool QevState::addValidNotification(NotificationPtr notification) {
    if (!notification) {
        TQ_LOG_ERROR(*this) << "Notification can not be added because it is null.";
        return false;
    }
    const auto id = notification->getId();
    if (id == Notification::INVALID_ID) {
        TQ_LOG_ERROR(*this) << "Notification can not be added because the ID is not valid: " << *notification;
        return false;
    }
    // A known id never admits a second object: the new one is dropped, and the known one is
    // retriggered, revalidated or refused.
    if (const auto known = getNotificationByNotificationId(id)) {
        if (known->waitsForRetriggering()) {
            return retriggerKnownNotification(known);
        }
        if (known->isValid()) {
            TQ_LOG_WARN(*this) << "Notification with id=0x" << HexId{id}
                               << " is already in the map and valid but does not wait for retriggering.";
            return false;
        }
        // Switched off while its minimal show time runs, and on again: it simply goes on.
        known->setIsValid(true);
        TQ_LOG_VERBOSE(*this) << "Notification with id=0x" << HexId{id}
                              << " is already in the map but not valid anymore. Validated notification again.";
        return true;
    }

    // A new notification becomes valid, waits in the ready list, is registered by uuid and is
    // announced before it competes for channel types.
    notification->setIsValid(true);
    notification->setShowState(ShowState::READY);
    notification->setPresentationState(PresentationState::INITIALIZED);
    // The priority is appended to the name; for example, priority 3 turns "Door" into "Door P: 3".
    notification->setName(notification->getName() + " P: " + std::to_string(notification->getPriority()));
    addToReadyNotifications(notification);
    notifications_.emplace(notification->getUuid(), notification);
    // The element stays empty for other notifications, so the observer receives the vehicle-status
    // element only with vehicle-status notifications.
    std::shared_ptr<VehicleStatusNotificationElement> element;
    if (notification->isVehicleStatus()) {
        vehicleStatusNotificationElement_->addVehicleStatusnotification(notification);
        element = vehicleStatusNotificationElement_;
    }
    if (const auto receiver = observer()) {
        receiver->notificationCreated(notification, element);
        receiver->notifyThatPresentationInitialized(id);
    }
    TQ_LOG_INFO(*this) << "Created notification: " << notification->getName();
    // Publication happens only when the new notification won at least one channel type, which is
    // also the only case in which idle channel types were refilled.
    if (!activateNotification(notification, true, true).empty()) {
        notifyActiveNotificationChanges();
    }
    // True once the notification is admitted, whether it is shown or not.
    return true;
}

bool QevState::retriggerKnownNotification(const NotificationPtr& known) {
    const auto id = known->getId();
    TQ_LOG_VERBOSE(*this) << "Notification with id=0x" << HexId{id}
                          << " waited for retriggering and was retriggered now.";
    known->setWaitsForRetriggering(false);
    const bool active = checkIfNotificationIsActive(id);
    if (active) {
        // Still shown: its show times run again from the start.
        if (const auto receiver = observer()) {
            // Timers and state change only when an observer exists; without one, only the
            // retrigger flag is cleared.
            receiver->stopShowtimeTimers(id);
            // Restarted with no elapsed time, so every show time runs in full.
            startShowtimeTimers(known, 0);
            known->setPresentationState(PresentationState::STARTED);
            receiver->notificationUpdated(known);
            receiver->notifyThatPresentationStarted(id);
            known->setShowState(ShowState::SHOWN);
        }
    } else if (known->getShowState() == ShowState::DEACTIVATED &&
               known->getPresentationState() == PresentationState::FINISHED) {
        // Already shown to its end: queued and arbitrated like a new one.
        known->setConfirmedByUser(false);
        known->setShowState(ShowState::READY);
        known->setPresentationState(PresentationState::INITIALIZED);
        addToReadyNotifications(known);
        if (const auto receiver = observer()) {
            receiver->notificationUpdated(known);
            receiver->notifyThatPresentationInitialized(id);
        }
        TQ_LOG_VERBOSE(*this) << "Already shown notification with id=0x" << HexId{id}
                              << " was retriggered and added to readyNotifications.";
        // Same activation and publication as a fresh admission.
        if (!activateNotification(known, true, true).empty()) {
            notifyActiveNotificationChanges();
        }
    } else if (known->getShowState() == ShowState::READY &&
               known->getPresentationState() == PresentationState::INITIALIZED) {
        TQ_LOG_VERBOSE(*this) << "Notification with id=0x" << HexId{id} << " was retriggered but was not shown before.";
    }
    // Any other combination of states only clears the retrigger flag, and the result is true in
    // every case.
    return true;
}

}  // namespace qev
