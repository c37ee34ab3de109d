#pragma once

#include <cstdint>

namespace qev {

/// What the core reported about a client's notification: 0 to 6 are the core's presentation
/// states with the same numbers, 7 the driver's confirmation.
enum class PresentationStateAndConfirmation : std::uint8_t {
    PRESENTATION_INITIALIZED = 0,
    PRESENTATION_STARTED = 1,
    MINIMAL_PRESENTATION_DURATION_REACHED = 2,
    REDUCED_PRESENTATION_DURATION_REACHED = 3,
    NORMAL_PRESENTATION_DURATION_REACHED = 4,
    PRESENTATION_FINISHED = 5,
    PRESENTATION_POSTPONED = 6,
    CONFIRMED = 7,
};

}  // namespace qev
