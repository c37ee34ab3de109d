#pragma once

#include <cstdint>

namespace qev::clients {

/// The life-cycle status byte of a vehicle-service client (tq::Service::getStatus).
enum ClientState : std::uint8_t {
    NOT_INITIALIZED = 0,
    INITIALIZED = 1,
    RUNNING = 2,
    STOPPED = 3,
};

/// Whether a consumer that registers now gets the current content at once: only once the client
/// has run, so that the first content of an initialised client arrives with its first sample.
constexpr bool deliversOnRegistration(std::uint8_t status) { return status == RUNNING || status == STOPPED; }

}  // namespace qev::clients
