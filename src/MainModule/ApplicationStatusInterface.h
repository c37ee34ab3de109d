#pragma once

#include <tq/TransactionId.h>

namespace qev {

class ApplicationStatusInterface {
public:
    virtual ~ApplicationStatusInterface() = default;
    /// Queues a walk of the whole system back to running; from any thread.
    virtual tq::TransactionId requestInternalRestart(tq::TransactionId id) = 0;
};

}  // namespace qev
