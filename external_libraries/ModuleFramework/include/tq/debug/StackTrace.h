#pragma once

#include <tq/Signal.h>
#include <tq/log/LoggerBase.h>

namespace tq::debug {

/// Debug line "StackTrace for signal: <name> (<n>)", then the stack trace.
void printStackTrace(Signal signal, log::LoggerBase& logger);

/// Up to 25 frames of the calling thread, innermost first, one warning line each.
void printStackTrace(log::LoggerBase& logger);

/// For a handler of a synchronous fault, where nothing may lock or allocate: writes
/// "StackTrace for signal: <name> (<n>)" and the frames straight to the descriptor.
void writeStackTraceSignalSafe(Signal signal, int fd) noexcept;

}  // namespace tq::debug
