#pragma once

#include "CoreModule/PresentationState.h"

#include <cstdint>

namespace qev {

/// What the core reported about a client's notification: 0 to 6 are the core's presentation
/// states with the same numbers and names, 7 the driver's confirmation.
enum class PresentationStateAndConfirmation : std::uint8_t {
    QEV_PRESENTATION_STATES(TQ_TEXT_ENUMERATOR) CONFIRMED = 7,
};

}  // namespace qev
