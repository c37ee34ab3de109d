/*
 * Formats notification events for the log. Each constructor fixes the message type and fills only
 * the fields that type uses. print then uses that type to choose what to write: the notification
 * view, the deleted uuid, the vehicle-status element view, or the confirmation promise. The two
 * local helpers write "null" for an empty pointer, so a field that a constructor left empty prints
 * as null instead of being dereferenced.
 */
#include "OutputModule/NotificationEvent.h"

#include "CoreModule/HexId.h"

namespace qev {

namespace {

// "(uuid=… name=… id=0x<HEX> presentationState=…)" or "null".
void printNotification(tq::log::LogStream& stream, const std::shared_ptr<NotificationOutputObject>& view) {
    if (!view) {
        stream << "null";
        return;
    }
    // The id is written after a literal "0x" prefix by HexId, so the prefix is not repeated in the
    // value.
    stream << "(uuid=" << view->getUuid() << " name=" << view->getName() << " id=0x" << HexId{view->getNotificationId()}
           << " presentationState=" << view->getPresentationState() << ")";
}

// "(vehicleStatusNotification={ 0:(uuid=… id=0x<HEX>) 1:null })" or "null".
void printElement(tq::log::LogStream& stream, const std::shared_ptr<VehicleStatusNotificationOutputObject>& view) {
    if (!view) {
        stream << "null";
        return;
    }
    stream << "(vehicleStatusNotification={ ";
    // An element whose list pointer was replaced by an empty one prints as "{ }", the same as an
    // empty list; the deletion log in the tests shows this form.
    if (const auto list = view->getVehicleStatusNotifications()) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            stream << i << ":";
            // Every index is written, even for a null entry, so positions stay visible: a list of
            // a view and a null prints "0:(uuid=… id=0x…) 1:null ".
            if (const auto& entry = (*list)[i]) {
                stream << "(uuid=" << entry->getUuid() << " id=0x" << HexId{entry->getNotificationId()} << ") ";
            } else {
                stream << "null ";
            }
        }
    }
    stream << "})";
}

}  // namespace

// The type is taken as given. print treats any type other than the three handled below through its
// default branch, which writes the notification view and the promise.
NotificationEvent::NotificationEvent(std::shared_ptr<NotificationOutputObject> notification, MessageTypeOutput type,
                                     ConfirmationPromise promise)
    : tq::Message<MessageTypeOutput>(type), notification_(std::move(notification)), promise_(promise) {}

NotificationEvent::NotificationEvent(std::shared_ptr<NotificationOutputObject> notification,
                                     std::shared_ptr<VehicleStatusNotificationOutputObject> vehicleStatusNotifications)
    : tq::Message<MessageTypeOutput>(MessageTypeOutput::NOTIFICATION_CREATED),
      notification_(std::move(notification)),
      vehicleStatusNotifications_(std::move(vehicleStatusNotifications)) {}

// Only the uuid survives a deletion, so notification_ stays empty and print never reads it for
// this type.
NotificationEvent::NotificationEvent(std::string notificationUuid,
                                     std::shared_ptr<VehicleStatusNotificationOutputObject> vehicleStatusNotifications)
    : tq::Message<MessageTypeOutput>(MessageTypeOutput::NOTIFICATION_DELETED),
      notificationUuid_(std::move(notificationUuid)),
      vehicleStatusNotifications_(std::move(vehicleStatusNotifications)) {}

NotificationEvent::NotificationEvent(std::shared_ptr<VehicleStatusNotificationOutputObject> vehicleStatusNotifications)
    : tq::Message<MessageTypeOutput>(MessageTypeOutput::VEHICLE_STATUS_NOTIFICATION_ELEMENT_CREATED),
      vehicleStatusNotifications_(std::move(vehicleStatusNotifications)) {}

void NotificationEvent::print(tq::log::LogStream& stream) const {
    printHead(stream);
    switch (getMessageType()) {
        case MessageTypeOutput::NOTIFICATION_CREATED:
            stream << " notification=";
            printNotification(stream, notification_);
            stream << " vehicleStatusNotifications=";
            printElement(stream, vehicleStatusNotifications_);
            break;
        case MessageTypeOutput::NOTIFICATION_DELETED:
            stream << " notificationUuid=" << notificationUuid_ << " vehicleStatusNotifications=";
            printElement(stream, vehicleStatusNotifications_);
            break;
        case MessageTypeOutput::VEHICLE_STATUS_NOTIFICATION_ELEMENT_CREATED:
            stream << " vehicleStatusNotifications=";
            printElement(stream, vehicleStatusNotifications_);
            break;
        default:
            stream << " notification=";
            printNotification(stream, notification_);
            // Only ACCEPTED_WHILE_WAITING adds a marker. Any other promise, including the NONE
            // left by the other constructors, writes nothing.
            if (promise_ == ConfirmationPromise::ACCEPTED_WHILE_WAITING) {
                stream << " acceptedWhileWaiting=1";
            }
            break;
    }
    // Closes the parenthesis left open by the head, as in
    // "…vehicleStatusNotifications=(vehicleStatusNotification={ }))".
    stream << ")";
}

}  // namespace qev
