#pragma once

#include <tq/EnumTable.h>

#include <cstdint>

namespace qev {

// The core queue's message types, one row each: enumerator and value. The names printed
// in log lines are the enumerators' own spellings.
#define QEV_MESSAGE_TYPES_CORE(X)                      \
    X(UNKNOWN, 0)                                      \
    X(STOP, 1)                                         \
    X(NOTIFICATION_VALIDATED, 2)                       \
    X(NOTIFICATION_INVALIDATED, 3)                     \
    X(NOTIFICATION_NORMAL_SHOWTIME_REACHED, 4)         \
    X(CREATE_CHANNEL, 5)                               \
    X(SET_CHANNEL_IS_ACTIVE, 6)                        \
    X(SET_CHANNEL_BUSYPRIO, 7)                         \
    X(SET_CHANNEL_IS_ACTIVE_AND_BUSYPRIO, 8)           \
    X(SET_NOTIFICATION_CONFIRMED, 9)                   \
    X(PROVIDE_ZUNO_SERVICE, 10)                        \
    X(NOTIFICATION_MINIMAL_SHOWTIME_REACHED, 11)       \
    X(NOTIFICATION_SHORTENED_SHOWTIME_REACHED, 12)     \
    X(HEALTH, 13)                                      \
    X(PARAMETER_UPDATED, 14)                           \
    X(RETRIGGER_TIMER_DURATION_EXPIRED, 15)            \
    X(CREATE_CHANNELTYPES, 16)                         \
    X(PRESENTATION_OF_ACTIVE_NOTIFICATION_STARTED, 17)

enum class MessageTypeCore : std::uint8_t { QEV_MESSAGE_TYPES_CORE(TQ_ENUMERATOR) };

/// The name a message of this type prints; nullptr for a value outside the enumeration.
const char* messageTypeName(MessageTypeCore type);

}  // namespace qev
