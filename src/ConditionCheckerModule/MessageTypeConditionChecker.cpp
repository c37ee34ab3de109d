/*
 * Prints a condition-checker queue message type by looking its name up in the row table.
 */
#include "ConditionCheckerModule/MessageTypeConditionChecker.h"

namespace qev {

tq::log::LogStream& operator<<(tq::log::LogStream& stream, MessageTypeConditionChecker type) {
    return tq::printName(stream, messageTypeName(type), type);
}

}  // namespace qev
