#pragma once

#include <cstdint>

namespace qev {

/// What a display client was already answered for its confirmation when the core gets it. The
/// web interface answers a confirmation at once, judged by the presentation state it stores,
/// while the core decides later by its own; between the two the core may have begun to show a
/// notification that the web interface still stored as waiting.
enum class ConfirmationPromise : std::uint8_t {
    /// Nothing the core must keep: its own rules decide.
    NONE = 0,
    /// Accepted while the notification waited (the client was told it is confirmed and
    /// finished unseen): the core keeps that promise also when it has just begun to show it.
    ACCEPTED_WHILE_WAITING = 1,
};

}  // namespace qev
