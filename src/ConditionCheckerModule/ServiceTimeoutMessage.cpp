/*
 * Writes a service-timeout message as the common head, its service, its timeout event and the
 * closing parenthesis.
 */
#include "ConditionCheckerModule/ServiceTimeoutMessage.h"

namespace qev {

void ServiceTimeoutMessage::print(tq::log::LogStream& stream) const {
    printHead(stream);
    stream << " service=" << service_ << " timeout=" << event_ << ")";
}

}  // namespace qev
