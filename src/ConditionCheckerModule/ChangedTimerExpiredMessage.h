#pragma once

#include "ConditionCheckerModule/MessageTypeConditionChecker.h"

#include <chrono>
#include <cstdint>

namespace qev {

/// A changed-within window of a notification has run out (CHANGED_TIMER_EXPIRED). The
/// producer gives it the transaction id of the message that started the window.
class ChangedTimerExpiredMessage final : public tq::Message<MessageTypeConditionChecker> {
public:
    ChangedTimerExpiredMessage(unsigned int notificationId, unsigned char index, std::chrono::milliseconds validTime)
        : tq::Message<MessageTypeConditionChecker>(MessageTypeConditionChecker::CHANGED_TIMER_EXPIRED),
          notificationId_(notificationId),
          index_(index),
          validTime_(validTime) {}

    unsigned int getNotificationId() const noexcept { return notificationId_; }
    unsigned char getIndex() const noexcept { return index_; }
    std::chrono::milliseconds getValidTime() const noexcept { return validTime_; }

    /// "Message(type=CHANGED_TIMER_EXPIRED id=8 notificationId=0xa4c2 index=0 validTime=10000ms)".
    void print(tq::log::LogStream& stream) const override;

private:
    std::uint32_t notificationId_;
    std::uint8_t index_;
    std::chrono::milliseconds validTime_;
};

}  // namespace qev
