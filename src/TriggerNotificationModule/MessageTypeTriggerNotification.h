#pragma once

#include <tq/Message.h>

#include <cstdint>

namespace qev {

// The trigger-notification queue's message types, one row each: enumerator and value; a type's
// printed name is the enumerator's spelling. Values 2 to 4 have no row and print as numbers.
#define QEV_MESSAGE_TYPES_TRIGGER_NOTIFICATION(X) \
    X(UNKNOWN, 0)                                 \
    X(STOP, 1)                                    \
    X(HEALTH, 5)                                  \
    X(NOTIFICATION_CREATE, 6)                     \
    X(NOTIFICATION_DELETE, 7)                     \
    X(PARAMETER_UPDATE, 8)                        \
    X(PRESENTATION_STATE_CHANGED, 9)              \
    X(NOTIFICATION_INVALIDATED, 10)               \
    X(CHECK_PARAM_REF_TIMER_DURATION_EXPIRED, 11)

enum class MessageTypeTriggerNotification : std::uint8_t { QEV_MESSAGE_TYPES_TRIGGER_NOTIFICATION(TQ_ENUMERATOR) };

inline const char* messageTypeName(MessageTypeTriggerNotification type) {
    static constexpr tq::EnumRow names[] = {QEV_MESSAGE_TYPES_TRIGGER_NOTIFICATION(TQ_ENUM_NAME_ROW)};
    return tq::nameFromTable(names, type);
}

}  // namespace qev
