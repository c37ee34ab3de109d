#pragma once

#include "TriggerNotificationModule/provider/SubscriptionStatus.h"
#include "TriggerNotificationModule/provider/UUID.h"

#include <ara/core/future.h>

namespace kpx::services::ovq::triggernotification::provider::detail {

/// Accepts (0) or refuses a subscription to the resource of a cache; called on the platform's
/// method threads.
template <class Cache>
class SubscriptionValidator {
public:
    virtual ~SubscriptionValidator() = default;
    /// An element-wide subscription.
    virtual ara::core::Future<internal::datatypes::SubscriptionStatus> validateSubscription(
        Cache& cache, const internal::datatypes::UUID& key) = 0;
    /// A resource-wide subscription.
    virtual ara::core::Future<internal::datatypes::SubscriptionStatus> validateSubscription(Cache& cache) = 0;
};

}  // namespace kpx::services::ovq::triggernotification::provider::detail
