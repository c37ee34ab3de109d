#pragma once

#include <cstdint>

namespace tq {

using Signal = std::int32_t;

/// The name of a signal number 1 to 31 as the log writes it; "UNKNOWN SIGNAL" otherwise.
/// Async-signal-safe (returns a static text).
const char* getSignalName(Signal signal) noexcept;

}  // namespace tq
