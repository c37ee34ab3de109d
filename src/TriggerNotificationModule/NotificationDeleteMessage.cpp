#include "TriggerNotificationModule/NotificationDeleteMessage.h"

namespace qev {

void NotificationDeleteMessage::print(tq::log::LogStream& stream) const {
    printHead(stream);
    stream << " source=" << source_ << " internalId=" << internalId_ << ")";
}

}  // namespace qev
