#pragma once

// The record bytes of the diagnostic data identifiers. Two-byte numbers go most significant
// byte first; the address is the 16 address bytes of the event's server address record.

#include <tq/ServiceEvents.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qev::diag::layout {

/// Bytes per missing service: service id, address, port.
constexpr std::size_t MISSING_SERVICE_RECORD_SIZE = 20;
/// Bytes per service method: service id, method id, address, port.
constexpr std::size_t SERVICE_METHOD_RECORD_SIZE = 22;
/// Records per answer at most.
constexpr std::size_t MAX_RECORDS = 100;

inline void appendU16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

inline void appendAddress(std::vector<std::uint8_t>& bytes, const tq::net::IpAddress& address) {
    bytes.insert(bytes.end(), address.address.begin(), address.address.end());
}

inline std::size_t recordSize(const tq::ServiceTimeoutEvent&) { return MISSING_SERVICE_RECORD_SIZE; }

template <typename S>
std::size_t recordSize(const tq::ServiceStatusEvent<S>&) {
    return SERVICE_METHOD_RECORD_SIZE;
}

inline void appendRecord(std::vector<std::uint8_t>& bytes, const tq::ServiceTimeoutEvent& event) {
    appendU16(bytes, event.serviceId);
    appendAddress(bytes, event.serviceServerIpAddress);
    appendU16(bytes, event.serviceServerPort);
}

template <typename S>
void appendRecord(std::vector<std::uint8_t>& bytes, const tq::ServiceStatusEvent<S>& event) {
    appendU16(bytes, event.serviceId);
    appendU16(bytes, event.methodId);
    appendAddress(bytes, event.serviceServerIpAddress);
    appendU16(bytes, event.serviceServerPort);
}

}  // namespace qev::diag::layout
