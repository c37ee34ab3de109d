#pragma once

// Enumerations of the provider records, one byte each; a value the client sent that has no
// name is kept as it came (its low eight bits).

#include <cstdint>

namespace kpx::services::ovq::triggernotification {

enum class DistanceUnits_t : std::uint8_t { km = 0, miles = 1, m = 2, yard = 3, mm = 4 };
enum class SpeedUnits_t : std::uint8_t { kmPerHour = 0, milesPerHour = 1, meterPerSecond = 2 };
enum class TemperatureUnits_t : std::uint8_t { C = 0, F = 1 };
enum class TimeUnits_t : std::uint8_t { H24 = 0, H12 = 1 };
enum class PresentationStates_t : std::uint8_t {
    initialized = 0,
    started = 1,
    minimalShowTimeReached = 2,
    shortenedShowTimeReached = 3,
    normalShowTimeReached = 4,
    finished = 5,
    postponed = 6,
};

}  // namespace kpx::services::ovq::triggernotification
