/*
 * Holds the construction, reset, lookup and publication parts of the arbitration state. Lookups
 * scan the state's own containers and return an empty pointer when nothing matches. Publication
 * collects the channel types whose shown notification changed, orders them with
 * compareChannelTypes, and passes every changed channel of those types to the observer in one
 * call, clearing the changed flags as it goes. The observer is locked from its weak pointer for
 * each report and skipped when it has expired.
 */
#include "CoreModule/QevState.h"

#include <algorithm>
#include <ios>

namespace qev {

namespace {

constexpr const char* VEHICLE_STATUS_ELEMENT_NAME = "VehicleStatusObject";
// Initial capacities only: the lists grow without limit.
constexpr std::size_t ACTIVE_CAPACITY = 3;
constexpr std::size_t WAITING_CAPACITY = 20;

// Returns a copy of the first matching element, or a value-initialised element when none matches;
// for the shared_ptr lists used here that is an empty pointer.
template <typename Container, typename Predicate>
auto findFirst(const Container& container, Predicate predicate) -> typename Container::value_type {
    const auto found = std::find_if(container.begin(), container.end(), predicate);
    return found == container.end() ? typename Container::value_type{} : *found;
}

}  // namespace

// The default clock reads std::chrono::steady_clock on every call, so reported presentation starts
// are measured against real time.
QevState::QevState() : QevState([] { return std::chrono::steady_clock::now(); }) {}

QevState::QevState(Clock clock)
    : clock_(std::move(clock)),
      vehicleStatusNotificationElement_(std::make_shared<VehicleStatusNotificationElement>(VEHICLE_STATUS_ELEMENT_NAME)) {
    activeNotifications_.reserve(ACTIVE_CAPACITY);
    readyNotifications_.reserve(WAITING_CAPACITY);
    repeatBucket_.reserve(WAITING_CAPACITY);
}

QevState::~QevState() = default;

void QevState::setQevStateObserver(std::weak_ptr<QevStateObserverBase> observer) { observer_ = std::move(observer); }

// Clears every container but keeps the observer, clock, show-at offset and retrigger duration. The
// vehicle-status element is a new object, so a holder of the old pointer does not see
// notifications added afterwards.
bool QevState::reinitialize() {
    activeNotifications_.clear();
    supportedChannelTypes_.clear();
    channels_.clear();
    parameters_.clear();
    notifications_.clear();
    readyNotifications_.clear();
    repeatBucket_.clear();
    vehicleStatusNotificationElement_ = std::make_shared<VehicleStatusNotificationElement>(VEHICLE_STATUS_ELEMENT_NAME);
    return true;
}

bool QevState::createVehicleStatusNotificationElement() {
    // Locked once, so the element is announced only when a receiver still exists; the result tells
    // the caller whether the announcement reached anyone.
    const auto receiver = observer();
    if (!receiver) {
        return false;
    }
    receiver->vehicleStatusNotificationElementCreated(vehicleStatusNotificationElement_);
    return true;
}

QevState::NotificationPtr QevState::getNotificationByUuid(const std::string& uuid) const {
    const auto found = notifications_.find(uuid);
    return found == notifications_.end() ? nullptr : found->second;
}

// Linear scan in map order, that is by uuid; if two notifications share an id, the one with the
// smaller uuid is returned.
QevState::NotificationPtr QevState::getNotificationByNotificationId(const unsigned& id) const {
    for (const auto& entry : notifications_) {
        if (entry.second->getId() == id) {
            return entry.second;
        }
    }
    return nullptr;
}

QevState::NotificationPtr QevState::getActiveNotificationByUuid(const std::string& uuid) const {
    return findFirst(activeNotifications_, [&uuid](const NotificationPtr& n) { return n->getUuid() == uuid; });
}

QevState::NotificationPtr QevState::getActiveNotificationByNotificationId(const unsigned& id) const {
    return findFirst(activeNotifications_, [id](const NotificationPtr& n) { return n->getId() == id; });
}

bool QevState::checkIfNotificationIsActive(const unsigned& id) const {
    return getActiveNotificationByNotificationId(id) != nullptr;
}

std::shared_ptr<Channel> QevState::getChannelByUuid(const std::string& uuid) const {
    return findFirst(channels_, [&uuid](const std::shared_ptr<Channel>& c) { return c->getUuid() == uuid; });
}

std::shared_ptr<ChannelType> QevState::getChannelTypeByUuid(const std::string& uuid) const {
    return findFirst(supportedChannelTypes_,
                     [&uuid](const std::shared_ptr<ChannelType>& t) { return t->getUuid() == uuid; });
}

std::shared_ptr<ChannelType> QevState::getChannelTypeByName(const std::string& name) const {
    return findFirst(supportedChannelTypes_,
                     [&name](const std::shared_ptr<ChannelType>& t) { return t->getName() == name; });
}

std::vector<std::string> QevState::channelTypesShowing(unsigned id) const {
    std::vector<std::string> names;
    for (const auto& channelType : supportedChannelTypes_) {
        const auto shown = channelType->getActiveNotification();
        // Compares ids, not pointers, so any notification object carrying this id counts as shown.
        if (shown && shown->getId() == id) {
            names.push_back(channelType->getName());
        }
    }
    return names;
}

void QevState::removeFromWaitingLists(const std::function<bool(const NotificationPtr&)>& matches) {
    // Both lists, whatever the notification's repeat-bucket flag says: an entry left in the
    // other list would show the notification again after it ended or was removed.
    for (auto* list : {&readyNotifications_, &repeatBucket_}) {
        // Erase-remove keeps the remaining entries in their order: the ready list stays in
        // priority order and the repeat bucket stays first in, first out.
        list->erase(std::remove_if(list->begin(), list->end(), matches), list->end());
    }
}

void QevState::notifyActiveNotificationChanges() {
    std::vector<std::shared_ptr<ChannelType>> changed;
    for (const auto& channelType : supportedChannelTypes_) {
        if (channelType->getActiveNotificationChanged()) {
            changed.push_back(channelType);
        }
    }
    // Stable, so that equally ranked channel types keep their registration order.
    std::stable_sort(changed.begin(), changed.end(), &QevState::compareChannelTypes);

    // Each changed channel is taken once, in channel-type order, and its flag is cleared so that
    // the next publication does not repeat it.
    std::vector<std::shared_ptr<Channel>> published;
    for (const auto& channelType : changed) {
        for (const auto& channel : channelType->getChannels()) {
            if (channel->getActiveNotificationChanged()) {
                published.push_back(channel);
                channel->setActiveNotificationRecognized();
            }
        }
        // The channel type's flag is cleared even when none of its channels had changed.
        channelType->setActiveNotificationRecognized();
    }
    const auto receiver = observer();
    // An empty batch is not reported. Because the flags are already cleared when the observer is
    // gone, those changes are dropped, not deferred.
    if (receiver && !published.empty()) {
        receiver->activeNotificationChanged(std::move(published));
    }
}

void QevState::notifyActiveNotificationChanges(const std::shared_ptr<Channel>& channel) {
    // Reports a single channel on its own, and nothing when its changed flag is not set.
    if (!channel->getActiveNotificationChanged()) {
        return;
    }
    channel->setActiveNotificationRecognized();
    if (const auto receiver = observer()) {
        receiver->activeNotificationChanged({channel});
    }
}

}  // namespace qev
