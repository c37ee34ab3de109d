#pragma once

// The reports of a service client to its owner and the numbers they carry.

#include <tq/EnumTable.h>
#include <tq/log/LogStream.h>
#include <tq/net/Network.h>

#include <cstdint>

namespace tq {

/// A method or field within one service.
using ServiceMethodId = std::uint16_t;
/// One request of a polling client.
using ServiceRequestId = std::uint16_t;

// The numbers of the reports, one row each: enumerator and value; a value's printed name is the
// enumerator's spelling.
#define TQ_SERVICE_TIMEOUTS(X)     \
    X(NO_INFORMATION, 0)           \
    X(INITIAL_SERVICE_TIMEOUT, 1)  \
    X(GENERAL_SERVICE_TIMEOUT, 2)  \
    X(SERVICE_AVAILABLE, 3)
#define TQ_SERVICE_ERROR_STATUSES(X) \
    X(INITIAL_NO_INFORMATION, 0)     \
    X(NO_INFORMATION, 1)             \
    X(ERROR, 2)                      \
    X(NO_ERROR, 3)
#define TQ_SERVICE_IMPLAUSIBLE_STATUSES(X) \
    X(INITIAL_NO_INFORMATION, 0)           \
    X(NO_INFORMATION, 1)                   \
    X(IMPLAUSIBLE, 2)                      \
    X(NOT_IMPLAUSIBLE, 3)

enum class ServiceTimeout : std::uint8_t { TQ_SERVICE_TIMEOUTS(TQ_ENUMERATOR) };
enum class ServiceErrorStatus : std::uint8_t { TQ_SERVICE_ERROR_STATUSES(TQ_ENUMERATOR) };
enum class ServiceImplausibleStatus : std::uint8_t { TQ_SERVICE_IMPLAUSIBLE_STATUSES(TQ_ENUMERATOR) };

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
/// "INITIAL_NO_INFORMATION", "NO_INFORMATION", "IMPLAUSIBLE" or "NOT_IMPLAUSIBLE".
log::LogStream& operator<<(log::LogStream& stream, ServiceImplausibleStatus status);
/// "(timeout=<kind> serviceId=<service id as 4 lower-case hexadecimal digits>)".
log::LogStream& operator<<(log::LogStream& stream, const ServiceTimeoutEvent& event);
/// "(status=<status> serviceId=<decimal> methodId=<decimal>)".
log::LogStream& operator<<(log::LogStream& stream, const ServiceErrorEvent& event);
log::LogStream& operator<<(log::LogStream& stream, const ServiceImplausibleEvent& event);

}  // namespace tq
