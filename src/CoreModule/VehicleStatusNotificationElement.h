#pragma once

#include "CoreModule/Resource.h"

#include <memory>
#include <string>
#include <vector>

namespace qev {

class Notification;

/// The single element listing every notification flagged as vehicle status. It hands out
/// its list itself (a shared pointer), so every holder sees later additions and removals.
/// No lock: the core's element is used only on the core thread.
class VehicleStatusNotificationElement : public Resource {
public:
    using NotificationList = std::vector<std::shared_ptr<Notification>>;

    /// A fresh uuid, the given name and a new empty list.
    explicit VehicleStatusNotificationElement(const std::string& name);
    /// A deep copy: a list of its own holding copies of the listed notifications (which
    /// still share their parameters with the originals).
    VehicleStatusNotificationElement(const VehicleStatusNotificationElement& other);
    VehicleStatusNotificationElement& operator=(const VehicleStatusNotificationElement&) = delete;
    ~VehicleStatusNotificationElement() override = default;

    const std::string& getUuid() const { return uuid_; }
    void setUuid(const std::string& uuid) { uuid_ = uuid; }
    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    /// "/Veldran/vehicleStatusNotifications/" followed by the uuid.
    std::string getUri() const;

    /// The element's own list, not a copy of it.
    std::shared_ptr<NotificationList> getVehicleStatusNotifications() const { return vehicleStatusNotifications_; }
    /// Appends without a duplicate check; always true. The pointer must not be empty.
    bool addVehicleStatusnotification(std::shared_ptr<Notification> notification);
    /// Removes the first notification with exactly this uuid; false when there is none.
    bool removeVehicleStatusNotification(const std::string& uuid);

private:
    std::shared_ptr<NotificationList> vehicleStatusNotifications_;
};

}  // namespace qev
