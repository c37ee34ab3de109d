#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace qev {

/// Lower-case hexadecimal without padding, for the notification ids in log lines.
inline std::string hexText(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
    return text;
}

}  // namespace qev
