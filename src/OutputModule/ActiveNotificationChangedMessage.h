#pragma once

#include "CoreModule/Notification.h"
#include "OutputModule/MessageTypeOutput.h"

#include <tq/Message.h>

namespace qev {

/// The notification that became active on a channel, for the diagnostic-notification
/// output's thread (ACTIVE_NOTIFICATION_CHANGED).
///
/// The message holds its own copy of the notification, made on the core thread, with
/// parameter objects of its own: the core changes its parameter objects in place on its
/// thread, while the receiver keeps the copy and reads it on another one.
class ActiveNotificationChangedMessage : public tq::Message<MessageTypeOutput> {
public:
    explicit ActiveNotificationChangedMessage(const Notification& notification);
    ~ActiveNotificationChangedMessage() override = default;

    /// A further copy; it shares the parameter objects with the message's copy (both are
    /// the receiving thread's).
    Notification getActiveNotification() const { return activeNotification_; }

    /// Head, " activeNotification=" and the notification's log form, ")".
    void print(tq::log::LogStream& stream) const override;

private:
    Notification activeNotification_;
};

}  // namespace qev
