/*
 * Writes a service-error message as the common head, its error event and the closing parenthesis.
 */
#include "ConditionCheckerModule/ServiceErrorMessage.h"

namespace qev {

void ServiceErrorMessage::print(tq::log::LogStream& stream) const {
    printHead(stream);
    stream << " event=" << event_ << ")";
}

}  // namespace qev
