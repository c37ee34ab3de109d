/*
 * Severity levels, where a higher number means more detailed output.
 */
#pragma once

#include <cstdint>

namespace tq::log {

enum class LogLevel : std::uint8_t { OFF = 0, FATAL = 1, ERROR = 2, WARNING = 3, INFO = 4, DEBUG = 5, VERBOSE = 6 };

}  // namespace tq::log
