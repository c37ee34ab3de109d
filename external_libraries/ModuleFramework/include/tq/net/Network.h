#pragma once

// Network address types of the framework. The program carries them in its service
// descriptions but never resolves an address, so the conversions return fixed values.

#include <array>
#include <cstdint>
#include <string>

namespace tq::net {

struct IpAddress {
    std::array<std::uint8_t, 16> address{};
    std::uint8_t kind = 0;
};

using Port = std::uint16_t;

std::string to_string(const IpAddress& address);
IpAddress toIpAddress(const std::string& text);
IpAddress toIpAddress(const char* text);

}  // namespace tq::net
