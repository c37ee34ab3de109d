#pragma once

#include "OutputModule/NotificationOutputObject.h"
#include "OutputModule/ResourceOutputObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qev {

/// The web-interface view of the vehicle-status element: the views of the notifications it
/// lists (each holding only name, uuid and URI) and, once looked up, their database ids.
class VehicleStatusNotificationOutputObject : public ResourceOutputObject {
public:
    using NotificationList = std::vector<std::shared_ptr<NotificationOutputObject>>;

    /// An empty list (never a null pointer after construction).
    VehicleStatusNotificationOutputObject() : vehicleStatusNotifications_(std::make_shared<NotificationList>()) {}
    VehicleStatusNotificationOutputObject(std::string uuid, std::string name, std::string uri)
        : VehicleStatusNotificationOutputObject() {
        setUuid(std::move(uuid));
        setName(std::move(name));
        setUri(std::move(uri));
    }

    /// The view's own list; may be replaced by an empty pointer through the setter.
    std::shared_ptr<NotificationList> getVehicleStatusNotifications() const { return vehicleStatusNotifications_; }
    void setVehicleStatusNotifications(std::shared_ptr<NotificationList> list) {
        vehicleStatusNotifications_ = std::move(list);
    }
    void addVehicleStatusnotification(std::shared_ptr<NotificationOutputObject> notification) {
        vehicleStatusNotifications_->push_back(std::move(notification));
    }
    const std::vector<std::int64_t>& getVehicleStatusNotificationsDbIds() const { return dbIds_; }
    void setVehicleStatusNotificationsDbIds(std::vector<std::int64_t> ids) { dbIds_ = std::move(ids); }

private:
    std::shared_ptr<NotificationList> vehicleStatusNotifications_;
    std::vector<std::int64_t> dbIds_;
};

}  // namespace qev
