#pragma once

// The fields both resources' subscription records share. A record is resource-wide (element
// key nil, group 255) or element-wide (an element key and its unicast event group 1 to 10).

#include "TriggerNotificationModule/provider/UUID.h"

#include <cstdint>

namespace kpx::services::ovq::triggernotification::provider::detail {

class SubscriptionRecordBase {
public:
    using UUID = internal::datatypes::UUID;
    static constexpr std::uint8_t kResourceWideGroup = 255;

    SubscriptionRecordBase(const UUID& clientId, const UUID& subscriptionId)
        : clientId_(clientId), subscriptionId_(subscriptionId) {}
    SubscriptionRecordBase(const UUID& clientId, const UUID& subscriptionId, const UUID& elementKey,
                           std::uint8_t groupId)
        : clientId_(clientId), subscriptionId_(subscriptionId), elementKey_(elementKey), groupId_(groupId) {}

    UUID getClientId() const { return clientId_; }
    UUID getSubscriptionId() const { return subscriptionId_; }
    std::uint8_t getGroupId() const { return groupId_; }
    /// The element followed, under the name both resources share.
    UUID elementKey() const { return elementKey_; }

private:
    UUID clientId_;
    UUID subscriptionId_;
    UUID elementKey_;
    std::uint8_t groupId_ = kResourceWideGroup;
};

}  // namespace kpx::services::ovq::triggernotification::provider::detail
