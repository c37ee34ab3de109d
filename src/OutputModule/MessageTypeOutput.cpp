/*
 * Names the output message types for logging, using a table built from the same row list that
 * defines the enumeration.
 */
#include "OutputModule/MessageTypeOutput.h"

namespace qev {

const char* messageTypeName(MessageTypeOutput type) {
    static constexpr tq::EnumRow names[] = {QEV_MESSAGE_TYPES_OUTPUT(TQ_ENUM_NAME_ROW)};
    return tq::nameFromTable(names, type);
}

tq::log::LogStream& operator<<(tq::log::LogStream& stream, MessageTypeOutput type) {
    return tq::printName(stream, messageTypeName(type), type);
}

}  // namespace qev
