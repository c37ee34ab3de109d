#pragma once

#include <tq/Message.h>

#include <cstdint>

namespace qev {

// The diagnosis queue's message types, one row each: enumerator and value; a type's printed
// name is the enumerator's spelling.
#define QEV_MESSAGE_TYPES_DIAGNOSIS(X) \
    X(UNKNOWN, 0)                      \
    X(STOP, 1)                         \
    X(WARN_ID_TRIGGER_ROUTINE, 2)      \
    X(SERVICE_TIMEOUT, 3)              \
    X(SERVICE_IMPLAUSIBLE, 4)          \
    X(SERVICE_ERROR, 5)                \
    X(CODED_ASSEMBLY_CHANGED, 6)       \
    X(CLAMP15_STATUS_UPDATE, 7)        \
    X(CLAMP15_TIMER_EXPIRED, 8)

enum class MessageTypeDiagnosis : std::uint8_t { QEV_MESSAGE_TYPES_DIAGNOSIS(TQ_ENUMERATOR) };

inline const char* messageTypeName(MessageTypeDiagnosis type) {
    static constexpr tq::EnumRow names[] = {QEV_MESSAGE_TYPES_DIAGNOSIS(TQ_ENUM_NAME_ROW)};
    return tq::nameFromTable(names, type);
}

}  // namespace qev
