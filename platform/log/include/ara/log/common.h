#pragma once

#include <cstdint>

namespace ara::log {

enum class LogLevel : std::uint8_t { kOff = 0, kFatal = 1, kError = 2, kWarn = 3, kInfo = 4, kDebug = 5, kVerbose = 6 };

enum class LogMode : std::uint8_t { kRemote = 0x01, kFile = 0x02, kConsole = 0x04 };

/// The word a console line shows for a level ("fatal" … "verbose", "off").
const char* levelWord(LogLevel level) noexcept;

}  // namespace ara::log
