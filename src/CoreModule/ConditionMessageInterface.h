#pragma once

#include <tq/TransactionId.h>

#include <vector>

namespace qev {

struct Parameter;

/// Switch-on and switch-off requests towards the core. Safe from any thread: every operation
/// only queues a message and returns the transaction id under which it was queued.
class ConditionMessageInterface {
public:
    virtual ~ConditionMessageInterface() = default;
    virtual tq::TransactionId validateNotification(tq::TransactionId id, unsigned int notificationId) = 0;
    /// The parameters are copied; the caller's vector is left as it was.
    virtual tq::TransactionId validateNotification(tq::TransactionId id, unsigned int notificationId,
                                                   std::vector<Parameter>& parameters) = 0;
    virtual tq::TransactionId invalidateNotification(tq::TransactionId id, unsigned int notificationId) = 0;
    virtual tq::TransactionId updateParameter(tq::TransactionId id, Parameter& parameter) = 0;
};

}  // namespace qev
