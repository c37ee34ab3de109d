#pragma once

#include "TriggerNotificationModule/MessageTypeTriggerNotification.h"

#include <cstdint>
#include <string>

namespace qev {

/// A client deleted its notification element: switch the catalogue notification off.
class NotificationDeleteMessage final : public tq::Message<MessageTypeTriggerNotification> {
public:
    NotificationDeleteMessage(std::string source, std::uint32_t internalId)
        : tq::Message<MessageTypeTriggerNotification>(MessageTypeTriggerNotification::NOTIFICATION_DELETE),
          source_(std::move(source)),
          internalId_(internalId) {}

    std::string getSource() const { return source_; }
    std::uint32_t getInternalId() const noexcept { return internalId_; }

    /// "Message(type=NOTIFICATION_DELETE id=7 source=Navi internalId=3)".
    void print(tq::log::LogStream& stream) const override;

private:
    std::string source_;
    std::uint32_t internalId_;
};

}  // namespace qev
