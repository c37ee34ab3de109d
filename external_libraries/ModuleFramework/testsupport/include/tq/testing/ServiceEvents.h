#pragma once

#include <tq/ServiceEvents.h>

#include <cstdint>

namespace tq::testing {

/// A timeout event with what its receivers read: the kind and the service.
inline ServiceTimeoutEvent timeoutEvent(ServiceTimeout kind, std::uint16_t serviceId) {
    ServiceTimeoutEvent event;
    event.timeout = kind;
    event.serviceId = serviceId;
    return event;
}

/// A status event (error or implausibility) with what its receivers read: the status, the service
/// and the method.
template <typename Status>
ServiceStatusEvent<Status> statusEvent(Status status, std::uint16_t serviceId, ServiceMethodId methodId) {
    ServiceStatusEvent<Status> event;
    event.status = status;
    event.serviceId = serviceId;
    event.methodId = methodId;
    return event;
}

inline ServiceErrorEvent errorEvent(ServiceErrorStatus status, std::uint16_t serviceId, ServiceMethodId methodId) {
    return statusEvent(status, serviceId, methodId);
}

}  // namespace tq::testing
