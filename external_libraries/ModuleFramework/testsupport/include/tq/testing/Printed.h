#pragma once

#include <tq/log/LogStream.h>

#include <cstdio>
#include <string>

namespace tq::testing {

/// The text a value writes into a log line (a line without a logger goes nowhere).
template <typename T>
std::string printed(const T& value) {
    log::LogStream stream(nullptr, log::LogLevel::INFO);
    stream << value;
    return stream.str();
}

enum class HexDigits { kLower, kUpper };

/// The one formatter of notification ids in tests: "0x" and the id in hexadecimal, with at
/// least `width` digits ("0xa000", "0xA000", "0x0A00").
inline std::string hexId(unsigned int id, HexDigits digits = HexDigits::kLower, int width = 0) {
    char text[16];
    std::snprintf(text, sizeof text, digits == HexDigits::kUpper ? "0x%0*X" : "0x%0*x", width, id);
    return text;
}

}  // namespace tq::testing
