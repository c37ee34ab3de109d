#pragma once

#include "TriggerNotificationModule/MessageTypeTriggerNotification.h"

#include <cstdint>

namespace qev {

/// A notification is gone from the core, or a client's deletion request timed out; either
/// settles the pending deletion with the request's transaction id.
class NotificationInvalidatedMessage final : public tq::Message<MessageTypeTriggerNotification> {
public:
    NotificationInvalidatedMessage(tq::TransactionId requestTxnId, std::uint32_t notificationId, bool isTimeout)
        : tq::Message<MessageTypeTriggerNotification>(MessageTypeTriggerNotification::NOTIFICATION_INVALIDATED),
          requestTxnId_(requestTxnId),
          notificationId_(notificationId),
          isTimeout_(isTimeout) {}

    tq::TransactionId getRequestTxnId() const noexcept { return requestTxnId_; }
    std::uint32_t getNotificationId() const noexcept { return notificationId_; }
    bool isTimeout() const noexcept { return isTimeout_; }

    /// "Message(type=NOTIFICATION_INVALIDATED id=8 deleteRequestTxnId=7 notificationId=0xa05a
    /// isTimeout=1)".
    void print(tq::log::LogStream& stream) const override;

private:
    tq::TransactionId requestTxnId_;
    std::uint32_t notificationId_;
    bool isTimeout_;
};

}  // namespace qev
