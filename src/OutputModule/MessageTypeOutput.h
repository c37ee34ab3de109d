#pragma once

#include <tq/Message.h>
#include <tq/log/LogStream.h>

#include <cstdint>

namespace qev {

/// The queue message types of both output modules.
enum class MessageTypeOutput : std::uint8_t {
    UNKNOWN = 0,
    STOP = 1,
    NOTIFICATION_CREATED = 2,
    CONFIRM_NOTIFICATION = 3,
    NOTIFICATION_UPDATED = 4,
    NOTIFICATION_DELETED = 5,
    VEHICLE_STATUS_NOTIFICATION_ELEMENT_CREATED = 6,
    CHANNELTYPE_CREATED = 7,
    CREATE_CHANNEL = 8,
    CHANNEL_CREATED = 9,
    SET_CHANNEL_IS_ACTIVE = 10,
    SET_CHANNEL_BUSYPRIO = 11,
    SET_CHANNEL_IS_ACTIVE_AND_BUSYPRIO = 12,
    CHANNEL_UPDATED = 13,
    DELETE_CHANNEL = 14,
    ACTIVE_NOTIFICATION_CHANGED = 15,
    PROVIDE_ZUNO_SERVICE = 16,
    HEALTH = 17,
    CHANNEL_DELETED = 18,
    PARAMETER_CREATED = 19,
    PARAMETER_UPDATED = 20,
    PARAMETER_DELETED = 21,
};

const char* messageTypeName(MessageTypeOutput type);

/// Writes the type's name, or its decimal number for a value outside the enumeration.
tq::log::LogStream& operator<<(tq::log::LogStream& stream, MessageTypeOutput type);

}  // namespace qev
