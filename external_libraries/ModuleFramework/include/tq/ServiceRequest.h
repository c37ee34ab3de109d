#pragma once

#include <tq/ServiceEvents.h>
#include <tq/TransactionId.h>

#include <functional>

namespace tq {

/// One open request of a polling client: F is the type of the call's future, R the type of
/// its result. The client fills the future once the call has returned; until then it is
/// empty. Destruction releases the future before the callback.
template <typename F, typename R>
struct ServiceRequest {
    using Callback = std::function<void(const TransactionId&, R)>;

    ServiceRequestId requestId = 0;
    TransactionId transactionId;
    Callback callback;
    F future;
};

}  // namespace tq
