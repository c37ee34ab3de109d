#pragma once

#include <tq/ServiceEvents.h>
#include <tq/TransactionId.h>

#include <optional>

namespace qev {

/// Service availability, errors, implausible values and the clamp-15 state, towards the
/// diagnosis module. Safe from any thread: every operation only queues a message and returns
/// the transaction id under which it was queued.
class ServiceStatusInterface {
public:
    virtual ~ServiceStatusInterface() = default;
    virtual tq::TransactionId setServiceTimeoutStatus(tq::TransactionId id, const tq::ServiceTimeoutEvent& event) = 0;
    virtual tq::TransactionId setServiceImplausibleStatus(tq::TransactionId id,
                                                          const tq::ServiceImplausibleEvent& event) = 0;
    virtual tq::TransactionId setServiceErrorStatus(tq::TransactionId id, const tq::ServiceErrorEvent& event) = 0;
    /// Absent: no information; false: off; true: on.
    virtual tq::TransactionId setClamp15Status(tq::TransactionId id, std::optional<bool>& state) = 0;
};

}  // namespace qev
