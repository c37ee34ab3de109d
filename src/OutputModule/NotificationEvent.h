#pragma once

#include "CoreModule/ConfirmationPromise.h"
#include "OutputModule/MessageTypeOutput.h"
#include "OutputModule/NotificationOutputObject.h"
#include "OutputModule/VehicleStatusNotificationOutputObject.h"

#include <tq/Message.h>

#include <memory>
#include <string>

namespace qev {

/// A notification change for an output module's thread: a notification view (created,
/// updated, or a web client's confirmation), the uuid of a deleted notification, and the view
/// of the vehicle-status element where the change touches it (may be empty).
class NotificationEvent : public tq::Message<MessageTypeOutput> {
public:
    /// CONFIRM_NOTIFICATION (with what its client was answered) or NOTIFICATION_UPDATED.
    NotificationEvent(std::shared_ptr<NotificationOutputObject> notification, MessageTypeOutput type,
                      ConfirmationPromise promise = ConfirmationPromise::NONE);
    /// NOTIFICATION_CREATED.
    NotificationEvent(std::shared_ptr<NotificationOutputObject> notification,
                      std::shared_ptr<VehicleStatusNotificationOutputObject> vehicleStatusNotifications);
    /// NOTIFICATION_DELETED.
    NotificationEvent(std::string notificationUuid,
                      std::shared_ptr<VehicleStatusNotificationOutputObject> vehicleStatusNotifications);
    /// VEHICLE_STATUS_NOTIFICATION_ELEMENT_CREATED.
    explicit NotificationEvent(std::shared_ptr<VehicleStatusNotificationOutputObject> vehicleStatusNotifications);
    ~NotificationEvent() override = default;

    std::shared_ptr<NotificationOutputObject> getNotification() const { return notification_; }
    const std::string& getNotificationUuid() const { return notificationUuid_; }
    ConfirmationPromise getConfirmationPromise() const { return promise_; }
    std::shared_ptr<VehicleStatusNotificationOutputObject> getVehicleStatusNotifications() const {
        return vehicleStatusNotifications_;
    }

    /// Head, then by type the notification view (and " acceptedWhileWaiting=1" for that
    /// promise), the deleted uuid and/or the element view, then ")".
    void print(tq::log::LogStream& stream) const override;

private:
    std::shared_ptr<NotificationOutputObject> notification_;
    std::string notificationUuid_;
    std::shared_ptr<VehicleStatusNotificationOutputObject> vehicleStatusNotifications_;
    ConfirmationPromise promise_ = ConfirmationPromise::NONE;
};

}  // namespace qev
