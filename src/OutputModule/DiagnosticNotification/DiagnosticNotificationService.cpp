/*
 * Applies one list change and publishes all three lists only when the change touched them, so a
 * notification that names no list sends nothing.
 */
#include "OutputModule/DiagnosticNotification/DiagnosticNotificationService.h"

namespace qev::dino {

void DiagnosticNotificationService::addActivatedNotification(Notification notification) {
    if (notifications_.addActivatedNotification(notification)) {
        sendUpdate(notifications_);
    }
}

void DiagnosticNotificationService::removeDeletedNotification(const std::string& uuid) {
    if (notifications_.deleteNotification(uuid)) {
        sendUpdate(notifications_);
    }
}

}  // namespace qev::dino
