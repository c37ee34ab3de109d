#pragma once

#include <tq/Message.h>
#include <tq/log/LogStream.h>

#include <cstdint>

namespace qev {

/// The message types of the condition checker's queue.
enum class MessageTypeConditionChecker : std::uint8_t {
    UNKNOWN = 0,
    STOP = 1,
    SERVICE_TIMEOUT_EVENT = 2,
    SERVICE_DATA_RECEIVED_EVENT = 3,
    SERVICE_DATA_SENT_EVENT = 4,
    HEALTH = 5,
    CLAMP15_ON_TIMER = 6,
    SERVICE_ERROR = 7,
    CHANGED_TIMER_EXPIRED = 8,
};

inline const char* messageTypeName(MessageTypeConditionChecker type) {
    static constexpr const char* names[] = {"UNKNOWN", "STOP", "SERVICE_TIMEOUT_EVENT", "SERVICE_DATA_RECEIVED_EVENT",
                                            "SERVICE_DATA_SENT_EVENT", "HEALTH", "CLAMP15_ON_TIMER", "SERVICE_ERROR",
                                            "CHANGED_TIMER_EXPIRED"};
    return tq::messageTypeNameFromTable(names, type);
}

/// The enumerator name; a value without one as its decimal number.
tq::log::LogStream& operator<<(tq::log::LogStream& stream, MessageTypeConditionChecker type);

}  // namespace qev
