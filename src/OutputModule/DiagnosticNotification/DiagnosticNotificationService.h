#pragma once

#include "CoreModule/Notification.h"
#include "OutputModule/DiagnosticNotification/DiagnosticNotificationNotifications.h"

#include <tq/ServiceServer.h>

#include <string>

namespace qev::dino {

/// The offered DiagnosticNotification service as the diagnostic-notification output sees
/// it: the three lists and the hook that publishes them. Status byte: 0 not initialised,
/// 1 initialised, 2 offered, 3 stopped; an operation called in another status returns false
/// and changes nothing.
///
/// Threads: the life-cycle operations run in the module's life-cycle steps, while the
/// module thread does not run; the list operations on the module thread. The lists have no
/// lock of their own.
class DiagnosticNotificationService : public tq::ServiceServer {
public:
    /// Publishes the lists as the value of the field `notifications`.
    virtual void sendUpdate(const DiagnosticNotificationNotifications& lists) = 0;

    const DiagnosticNotificationNotifications& getDiagnosticNotification() const { return notifications_; }

    /// Enters the notification into its lists and publishes them when its flags name any.
    void addActivatedNotification(Notification notification);
    /// Takes the notification of this uuid out of every list; publishes when any held it.
    void removeDeletedNotification(const std::string& uuid);

protected:
    DiagnosticNotificationNotifications notifications_;
};

}  // namespace qev::dino
