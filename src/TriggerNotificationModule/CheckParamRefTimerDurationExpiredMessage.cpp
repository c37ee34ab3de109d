/*
 * Writes the message head, then each parameter UUID followed by a semicolon; an empty list prints
 * "parameterUUIDs=)".
 */
#include "TriggerNotificationModule/CheckParamRefTimerDurationExpiredMessage.h"

namespace qev {

void CheckParamRefTimerDurationExpiredMessage::print(tq::log::LogStream& stream) const {
    printHead(stream);
    stream << " parameterUUIDs=";
    for (const auto& id : parameterIds_) {
        stream << tq::convertToString(id) << ";";
    }
    stream << ")";
}

}  // namespace qev
