/*
 * Logs the head, the request transaction id, the notification id in hex after 0x, and the time-out
 * flag as 1 or 0.
 */
#include "TriggerNotificationModule/NotificationInvalidatedMessage.h"

#include "TriggerNotificationModule/HexText.h"

namespace qev {

void NotificationInvalidatedMessage::print(tq::log::LogStream& stream) const {
    printHead(stream);
    stream << " deleteRequestTxnId=" << requestTxnId_ << " notificationId=0x" << hexText(notificationId_)
           << " isTimeout=" << (isTimeout_ ? 1 : 0) << ")";
}

}  // namespace qev
