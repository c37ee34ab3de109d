#pragma once

// The reports of a service client to its owner and the numbers they carry.

#include <tq/net/Network.h>

#include <cstdint>

namespace tq {

/// A method or field within one service.
using ServiceMethodId = std::uint16_t;
/// One request of a polling client.
using ServiceRequestId = std::uint16_t;

enum class ServiceTimeout : std::uint8_t {
    NO_INFORMATION = 0,
    INITIAL_SERVICE_TIMEOUT = 1,
    GENERAL_SERVICE_TIMEOUT = 2,
    SERVICE_AVAILABLE = 3
};

enum class ServiceErrorStatus : std::uint8_t { INITIAL_NO_INFORMATION = 0, NO_INFORMATION = 1, ERROR = 2, NO_ERROR = 3 };

enum class ServiceImplausibleStatus : std::uint8_t {
    INITIAL_NO_INFORMATION = 0,
    NO_INFORMATION = 1,
    IMPLAUSIBLE = 2,
    NOT_IMPLAUSIBLE = 3
};

struct ServiceTimeoutEvent {
    ServiceTimeout timeout = ServiceTimeout::NO_INFORMATION;
    std::uint16_t serviceId = 0;
    net::IpAddress serviceServerIpAddress;
    net::Port serviceServerPort = 0;
};

/// A method's error or implausible-data status; S is the status enumeration.
template <typename S>
struct ServiceStatusEvent {
    S status = S::INITIAL_NO_INFORMATION;
    std::uint16_t serviceId = 0;
    ServiceMethodId methodId = 0;
    net::IpAddress serviceServerIpAddress;
    net::Port serviceServerPort = 0;
};

using ServiceErrorEvent = ServiceStatusEvent<ServiceErrorStatus>;
using ServiceImplausibleEvent = ServiceStatusEvent<ServiceImplausibleStatus>;

}  // namespace tq
