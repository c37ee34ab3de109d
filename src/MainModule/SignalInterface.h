#pragma once

#include <tq/Signal.h>
#include <tq/TransactionId.h>

namespace qev {

/// Forwards a process signal to the main module; only queues a message, from any thread.
class SignalInterface {
public:
    virtual ~SignalInterface() = default;
    virtual tq::TransactionId receivedSignal(tq::TransactionId id, tq::Signal signal) = 0;
};

}  // namespace qev
