#pragma once

#include <tq/Message.h>

#include <cstdint>

namespace qev {

enum class MessageTypeDiagnosis : std::uint8_t {
    UNKNOWN = 0,
    STOP = 1,
    WARN_ID_TRIGGER_ROUTINE = 2,
    SERVICE_TIMEOUT = 3,
    SERVICE_IMPLAUSIBLE = 4,
    SERVICE_ERROR = 5,
    CODED_ASSEMBLY_CHANGED = 6,
    CLAMP15_STATUS_UPDATE = 7,
    CLAMP15_TIMER_EXPIRED = 8,
};

inline const char* messageTypeName(MessageTypeDiagnosis type) {
    static constexpr const char* names[] = {"UNKNOWN", "STOP", "WARN_ID_TRIGGER_ROUTINE", "SERVICE_TIMEOUT",
                                            "SERVICE_IMPLAUSIBLE", "SERVICE_ERROR", "CODED_ASSEMBLY_CHANGED",
                                            "CLAMP15_STATUS_UPDATE", "CLAMP15_TIMER_EXPIRED"};
    return tq::messageTypeNameFromTable(names, type);
}

}  // namespace qev
