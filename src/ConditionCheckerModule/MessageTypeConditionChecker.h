#pragma once

#include <tq/Message.h>
#include <tq/log/LogStream.h>

#include <cstdint>

namespace qev {

// The message types of the condition checker's queue, one row each: enumerator and value; a
// type's printed name is the enumerator's spelling.
#define QEV_MESSAGE_TYPES_CONDITION_CHECKER(X) \
    X(UNKNOWN, 0)                              \
    X(STOP, 1)                                 \
    X(SERVICE_TIMEOUT_EVENT, 2)                \
    X(SERVICE_DATA_RECEIVED_EVENT, 3)          \
    X(SERVICE_DATA_SENT_EVENT, 4)              \
    X(HEALTH, 5)                               \
    X(CLAMP15_ON_TIMER, 6)                     \
    X(SERVICE_ERROR, 7)                        \
    X(CHANGED_TIMER_EXPIRED, 8)

enum class MessageTypeConditionChecker : std::uint8_t { QEV_MESSAGE_TYPES_CONDITION_CHECKER(TQ_ENUMERATOR) };

inline const char* messageTypeName(MessageTypeConditionChecker type) {
    static constexpr tq::EnumRow names[] = {QEV_MESSAGE_TYPES_CONDITION_CHECKER(TQ_ENUM_NAME_ROW)};
    return tq::nameFromTable(names, type);
}

/// The enumerator name; a value without one as its decimal number.
tq::log::LogStream& operator<<(tq::log::LogStream& stream, MessageTypeConditionChecker type);

}  // namespace qev
