#pragma once

#include <cstdint>

namespace qev::diag {

/// One request of the warn-id trigger routine: up to three notifications to switch.
struct RoutineWarnIdTriggerData {
    /// Notification id that marks an unused entry.
    static constexpr std::uint16_t NO_ENTRY = 0xFFFF;
    /// Actions; any other value does nothing.
    static constexpr std::uint8_t SWITCH_OFF = 0;
    static constexpr std::uint8_t SWITCH_ON = 1;

    std::uint16_t notificationId1 = NO_ENTRY;
    std::uint16_t notificationId2 = NO_ENTRY;
    std::uint16_t notificationId3 = NO_ENTRY;
    std::uint8_t action1 = 0;
    std::uint8_t action2 = 0;
    std::uint8_t action3 = 0;
};

}  // namespace qev::diag
