#pragma once

#include <tq/Message.h>
#include <tq/log/LogStream.h>

#include <cstdint>

namespace qev {

// The queue message types of both output modules, one row each: enumerator and value; a
// type's printed name is the enumerator's spelling.
#define QEV_MESSAGE_TYPES_OUTPUT(X)                    \
    X(UNKNOWN, 0)                                      \
    X(STOP, 1)                                         \
    X(NOTIFICATION_CREATED, 2)                         \
    X(CONFIRM_NOTIFICATION, 3)                         \
    X(NOTIFICATION_UPDATED, 4)                         \
    X(NOTIFICATION_DELETED, 5)                         \
    X(VEHICLE_STATUS_NOTIFICATION_ELEMENT_CREATED, 6)  \
    X(CHANNELTYPE_CREATED, 7)                          \
    X(CREATE_CHANNEL, 8)                               \
    X(CHANNEL_CREATED, 9)                              \
    X(SET_CHANNEL_IS_ACTIVE, 10)                       \
    X(SET_CHANNEL_BUSYPRIO, 11)                        \
    X(SET_CHANNEL_IS_ACTIVE_AND_BUSYPRIO, 12)          \
    X(CHANNEL_UPDATED, 13)                             \
    X(DELETE_CHANNEL, 14)                              \
    X(ACTIVE_NOTIFICATION_CHANGED, 15)                 \
    X(PROVIDE_ZUNO_SERVICE, 16)                        \
    X(HEALTH, 17)                                      \
    X(CHANNEL_DELETED, 18)                             \
    X(PARAMETER_CREATED, 19)                           \
    X(PARAMETER_UPDATED, 20)                           \
    X(PARAMETER_DELETED, 21)

enum class MessageTypeOutput : std::uint8_t { QEV_MESSAGE_TYPES_OUTPUT(TQ_ENUMERATOR) };

const char* messageTypeName(MessageTypeOutput type);

/// Writes the type's name, or its decimal number for a value outside the enumeration.
tq::log::LogStream& operator<<(tq::log::LogStream& stream, MessageTypeOutput type);

}  // namespace qev
