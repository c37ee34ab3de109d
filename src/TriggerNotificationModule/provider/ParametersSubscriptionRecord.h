#pragma once

#include "TriggerNotificationModule/provider/detail/SubscriptionRecordBase.h"

namespace kpx::services::ovq::triggernotification::provider {

/// One subscription to the Parameters resource; a plain copyable value.
class ParametersSubscriptionRecord final : public detail::SubscriptionRecordBase {
public:
    using SubscriptionRecordBase::SubscriptionRecordBase;
    UUID getParameterKey() const { return elementKey(); }
};

}  // namespace kpx::services::ovq::triggernotification::provider
