#pragma once

#include <tq/EnumTable.h>

#include <cstdint>

namespace qev {

// How far the presentation of a notification has come, one row each: enumerator, value, the
// name of the web output's constant for its text, and the text. The texts are the values of
// the web service's "presentationState" attribute and the names in the trigger module's log
// lines; value 3's text says "reduced", not "shortened". The trigger module's own presentation
// values (PresentationStateAndConfirmation and the service's PresentationStates_t) carry the
// same numbers.
#define QEV_PRESENTATION_STATES(X)                                                                                   \
    X(INITIALIZED, 0, PRESENTATION_INITIALIZED_TEXT, "presentation_initialized")                                     \
    X(STARTED, 1, PRESENTATION_STARTED_TEXT, "presentation_started")                                                 \
    X(MINIMAL_DURATION_REACHED, 2, REACHED_MINIMAL_PRESENTATION_DURATION_TEXT, "reached_minimal_presentation_duration") \
    X(SHORTENED_DURATION_REACHED, 3, REACHED_SHORTENED_PRESENTATION_DURATION_TEXT,                                   \
      "reached_reduced_presentation_duration")                                                                       \
    X(NORMAL_DURATION_REACHED, 4, REACHED_NORMAL_PRESENTATION_DURATION_TEXT, "reached_normal_presentation_duration")   \
    X(FINISHED, 5, PRESENTATION_FINISHED_TEXT, "presentation_finished")                                              \
    X(POSTPONED, 6, PRESENTATION_POSTPONED_TEXT, "presentation_postponed")

/// The presentation state of the core's notification model, also the web output's view of it.
enum class PresentationState : std::uint32_t { QEV_PRESENTATION_STATES(TQ_TEXT_ENUMERATOR) };

/// The text of a state; nullptr for a value outside the enumeration.
inline const char* presentationStateText(PresentationState state) {
    static constexpr tq::EnumRow texts[] = {QEV_PRESENTATION_STATES(TQ_TEXT_ROW)};
    return tq::nameFromTable(texts, state);
}

}  // namespace qev
