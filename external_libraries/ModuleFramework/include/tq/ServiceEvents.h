#pragma once

// The reports of a service client to its owner and the numbers they carry.

#include <tq/log/LogStream.h>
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

// Log forms of the reports, shared by every module that logs them. A value without a name
// prints as its decimal number.

/// "NO_INFORMATION", "INITIAL_SERVICE_TIMEOUT", "GENERAL_SERVICE_TIMEOUT" or "SERVICE_AVAILABLE".
log::LogStream& operator<<(log::LogStream& stream, ServiceTimeout timeout);
/// "INITIAL_NO_INFORMATION", "NO_INFORMATION", "ERROR" or "NO_ERROR".
log::LogStream& operator<<(log::LogStream& stream, ServiceErrorStatus status);
/// "(timeout=<kind> serviceId=<service id as 4 lower-case hexadecimal digits>)".
log::LogStream& operator<<(log::LogStream& stream, const ServiceTimeoutEvent& event);
/// "(status=<status> serviceId=<decimal> methodId=<decimal>)".
log::LogStream& operator<<(log::LogStream& stream, const ServiceErrorEvent& event);

}  // namespace tq
