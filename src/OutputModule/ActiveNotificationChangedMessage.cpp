/*
 * Builds the message that carries a notification to the diagnostic-notification output's thread,
 * and writes its log form.
 */
#include "OutputModule/ActiveNotificationChangedMessage.h"

namespace qev {

ActiveNotificationChangedMessage::ActiveNotificationChangedMessage(const Notification& notification)
    : tq::Message<MessageTypeOutput>(MessageTypeOutput::ACTIVE_NOTIFICATION_CHANGED),
      activeNotification_(notification) {
    for (auto& parameter : activeNotification_.getParameters()) {
        if (parameter) {
            // Each parameter gets a fresh copy, so the core's in-place changes never reach the
            // receiver; empty entries stay empty.
            parameter = std::make_shared<Parameter>(*parameter);
        }
    }
}

void ActiveNotificationChangedMessage::print(tq::log::LogStream& stream) const {
    printHead(stream);
    stream << " activeNotification=" << activeNotification_ << ")";
}

}  // namespace qev
