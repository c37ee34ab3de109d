#pragma once

#include "CoreModule/MessageTypeCore.h"

#include <tq/Message.h>

#include <cstdint>

namespace qev {

/// One expired show-time or retrigger timer of a notification. High priority, so that an
/// expiry overtakes the normal requests waiting on the core's queue.
class TimerDurationExpiredMessage : public tq::Message<MessageTypeCore> {
public:
    /// Show-time expiries: retrigger request id 0.
    TimerDurationExpiredMessage(MessageTypeCore type, std::uint32_t notificationId);
    /// Retrigger expiries carry the number of the wait they belong to.
    TimerDurationExpiredMessage(MessageTypeCore type, std::uint32_t notificationId, std::uint8_t retriggerRequestId);
    TimerDurationExpiredMessage(MessageTypeCore type, tq::MessagePriority priority, std::uint32_t notificationId,
                                std::uint8_t retriggerRequestId);
    ~TimerDurationExpiredMessage() override = default;

    std::uint32_t getNotificationId() const { return notificationId_; }
    std::uint8_t getRetriggerRequestId() const { return retriggerRequestId_; }

    /// Head, " notificationId=0x<hex>", ")"; the retrigger request id is not written.
    void print(tq::log::LogStream& stream) const override;

private:
    std::uint32_t notificationId_;
    std::uint8_t retriggerRequestId_;
};

}  // namespace qev
