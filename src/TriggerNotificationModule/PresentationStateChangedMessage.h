#pragma once

#include "TriggerNotificationModule/MessageTypeTriggerNotification.h"
#include "TriggerNotificationModule/PresentationStateAndConfirmation.h"

#include <cstdint>

namespace qev {

/// The core moved a notification to a presentation state, or the driver confirmed it.
class PresentationStateChangedMessage final : public tq::Message<MessageTypeTriggerNotification> {
public:
    PresentationStateChangedMessage(std::uint32_t notificationId, PresentationStateAndConfirmation state)
        : tq::Message<MessageTypeTriggerNotification>(MessageTypeTriggerNotification::PRESENTATION_STATE_CHANGED),
          state_(state),
          notificationId_(notificationId) {}

    PresentationStateAndConfirmation getState() const noexcept { return state_; }
    std::uint32_t getNotificationId() const noexcept { return notificationId_; }

    /// "Message(type=PRESENTATION_STATE_CHANGED id=7 notificationId=0xa05a state=confirmed)".
    void print(tq::log::LogStream& stream) const override;

private:
    PresentationStateAndConfirmation state_;
    std::uint32_t notificationId_;
};

}  // namespace qev
