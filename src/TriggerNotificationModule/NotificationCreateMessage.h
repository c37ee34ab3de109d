#pragma once

#include "CoreModule/Parameter.h"
#include "TriggerNotificationModule/MessageTypeTriggerNotification.h"

#include <cstdint>
#include <vector>

namespace qev {

/// A client created a notification element: switch the catalogue notification on, with the
/// parameters the element refers to.
class NotificationCreateMessage final : public tq::Message<MessageTypeTriggerNotification> {
public:
    explicit NotificationCreateMessage(std::uint32_t globalId) : NotificationCreateMessage(globalId, {}) {}
    NotificationCreateMessage(std::uint32_t globalId, std::vector<Parameter> parameters)
        : tq::Message<MessageTypeTriggerNotification>(MessageTypeTriggerNotification::NOTIFICATION_CREATE),
          globalId_(globalId),
          parameters_(std::move(parameters)) {}

    std::uint32_t getGlobalID() const noexcept { return globalId_; }
    std::vector<Parameter> getParameters() const { return parameters_; }

    /// "Message(type=NOTIFICATION_CREATE id=12 notificationId=0xa05a parameters={ 0:(…) })".
    void print(tq::log::LogStream& stream) const override;

private:
    std::uint32_t globalId_;
    std::vector<Parameter> parameters_;
};

}  // namespace qev
