/*
 * Manages the element that lists vehicle-status notifications. Construction gives it a fresh uuid
 * and an empty shared list. Copying duplicates the list and each notification in it. Adding and
 * removing change the shared list in place, so every holder of it sees the change.
 */
#include "CoreModule/VehicleStatusNotificationElement.h"

#include "CoreModule/Notification.h"

#include <tq/Uuid.h>

#include <algorithm>

namespace qev {

VehicleStatusNotificationElement::VehicleStatusNotificationElement(const std::string& name)
    : Resource(tq::UuidGenerator::generateUuid(), name), vehicleStatusNotifications_(std::make_shared<NotificationList>()) {}

VehicleStatusNotificationElement::VehicleStatusNotificationElement(const VehicleStatusNotificationElement& other)
    : Resource(other) {
    // A source with no list leaves the copy's pointer empty as well, instead of dereferencing
    // null.
    if (!other.vehicleStatusNotifications_) {
        return;
    }
    vehicleStatusNotifications_ = std::make_shared<NotificationList>();
    vehicleStatusNotifications_->reserve(other.vehicleStatusNotifications_->size());
    for (const auto& notification : *other.vehicleStatusNotifications_) {
        // Each entry becomes a new Notification, so edits to the copy's entries leave the source's
        // entries untouched.
        vehicleStatusNotifications_->push_back(std::make_shared<Notification>(*notification));
    }
}

std::string VehicleStatusNotificationElement::getUri() const { return "/Veldran/vehicleStatusNotifications/" + uuid_; }

bool VehicleStatusNotificationElement::addVehicleStatusnotification(std::shared_ptr<Notification> notification) {
    vehicleStatusNotifications_->push_back(std::move(notification));
    return true;
}

bool VehicleStatusNotificationElement::removeVehicleStatusNotification(const std::string& uuid) {
    auto& list = *vehicleStatusNotifications_;
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&uuid](const std::shared_ptr<Notification>& notification) { return *notification == uuid; });
    if (found == list.end()) {
        return false;
    }
    list.erase(found);
    return true;
}

}  // namespace qev
