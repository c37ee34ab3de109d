/*
 * Logs the head, the client source through EscapedText, and the internal id in decimal.
 */
#include "TriggerNotificationModule/NotificationDeleteMessage.h"

#include "CoreModule/EscapedText.h"

namespace qev {

void NotificationDeleteMessage::print(tq::log::LogStream& stream) const {
    printHead(stream);
    stream << " source=" << EscapedText{source_} << " internalId=" << internalId_ << ")";
}

}  // namespace qev
