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

/// An error event with what its receivers read: the status, the service and the method.
inline ServiceErrorEvent errorEvent(ServiceErrorStatus status, std::uint16_t serviceId, ServiceMethodId methodId) {
    ServiceErrorEvent event;
    event.status = status;
    event.serviceId = serviceId;
    event.methodId = methodId;
    return event;
}

}  // namespace tq::testing
