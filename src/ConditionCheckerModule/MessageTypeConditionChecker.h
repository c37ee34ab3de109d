#pragma once

#include <tq/Message.h>

#include <cstdint>

namespace qev {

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

}  // namespace qev
