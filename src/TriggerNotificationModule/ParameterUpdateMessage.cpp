/*
 * Logs the head followed by the carried parameter inside the parentheses.
 */
#include "TriggerNotificationModule/ParameterUpdateMessage.h"

namespace qev {

void ParameterUpdateMessage::print(tq::log::LogStream& stream) const {
    printHead(stream);
    stream << " parameter=" << parameter_ << ")";
}

}  // namespace qev
