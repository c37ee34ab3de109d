#pragma once

#include <tq/log/LogStream.h>

#include <cstdint>
#include <ios>

namespace qev {

/// Writes a notification id (or another 32-bit number) into a log line in upper-case
/// hexadecimal without leading zeros, and leaves the line in decimal afterwards, as every
/// log text of the core writes its ids.
struct HexId {
    std::uint32_t value;

    void print(tq::log::LogStream& stream) const {
        stream << std::uppercase << std::hex << value << std::nouppercase << std::dec;
    }
};

}  // namespace qev
