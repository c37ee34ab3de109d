#pragma once

#include <tq/Message.h>

#include <cstdint>

namespace qev {

/// Values 2 to 4 have no name and print as numbers.
enum class MessageTypeTriggerNotification : std::uint8_t {
    UNKNOWN = 0,
    STOP = 1,
    HEALTH = 5,
    NOTIFICATION_CREATE = 6,
    NOTIFICATION_DELETE = 7,
    PARAMETER_UPDATE = 8,
    PRESENTATION_STATE_CHANGED = 9,
    NOTIFICATION_INVALIDATED = 10,
    CHECK_PARAM_REF_TIMER_DURATION_EXPIRED = 11,
};

inline const char* messageTypeName(MessageTypeTriggerNotification type) {
    static constexpr const char* names[] = {"UNKNOWN",
                                            "STOP",
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            "HEALTH",
                                            "NOTIFICATION_CREATE",
                                            "NOTIFICATION_DELETE",
                                            "PARAMETER_UPDATE",
                                            "PRESENTATION_STATE_CHANGED",
                                            "NOTIFICATION_INVALIDATED",
                                            "CHECK_PARAM_REF_TIMER_DURATION_EXPIRED"};
    return tq::messageTypeNameFromTable(names, type);
}

}  // namespace qev
