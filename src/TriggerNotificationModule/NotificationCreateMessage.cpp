/*
 * Logs the head, the notification id as unpadded lower-case hex after 0x, and each parameter with
 * its index inside braces.
 */
#include "TriggerNotificationModule/NotificationCreateMessage.h"

#include "TriggerNotificationModule/HexText.h"

namespace qev {

void NotificationCreateMessage::print(tq::log::LogStream& stream) const {
    printHead(stream);
    stream << " notificationId=0x" << hexText(globalId_) << " parameters={";
    for (std::size_t i = 0; i < parameters_.size(); ++i) {
        stream << " " << i << ":" << parameters_[i];
    }
    stream << " })";
}

}  // namespace qev
