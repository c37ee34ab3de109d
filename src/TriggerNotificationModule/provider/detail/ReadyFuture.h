#pragma once

#include <ara/core/future.h>
#include <ara/core/promise.h>

#include <utility>

namespace kpx::services::ovq::triggernotification::provider::detail {

/// A future that is satisfied already: the answer of a check or request decided at once.
template <class T>
ara::core::Future<T> readyFuture(T value) {
    ara::core::Promise<T> promise;
    auto future = promise.get_future();
    promise.set_value(std::move(value));
    return future;
}

}  // namespace kpx::services::ovq::triggernotification::provider::detail
