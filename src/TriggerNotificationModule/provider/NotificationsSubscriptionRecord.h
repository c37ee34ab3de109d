#pragma once

#include "TriggerNotificationModule/provider/detail/SubscriptionRecordBase.h"

namespace kpx::services::ovq::triggernotification::provider {

/// One subscription to the Notifications resource; a plain copyable value.
class NotificationsSubscriptionRecord final : public detail::SubscriptionRecordBase {
public:
    using SubscriptionRecordBase::SubscriptionRecordBase;
    UUID getNotificationKey() const { return elementKey(); }
};

}  // namespace kpx::services::ovq::triggernotification::provider
