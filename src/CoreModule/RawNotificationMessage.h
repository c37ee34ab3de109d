#pragma once

#include "CoreModule/MessageTypeCore.h"
#include "CoreModule/Parameter.h"

#include <tq/Message.h>

#include <cstdint>
#include <vector>

namespace qev {

/// A switch-on (NOTIFICATION_VALIDATED, possibly with parameters) or switch-off
/// (NOTIFICATION_INVALIDATED) of one notification id. Normal priority.
class RawNotificationMessage : public tq::Message<MessageTypeCore> {
public:
    RawNotificationMessage(MessageTypeCore type, std::uint32_t notificationId);
    /// The parameters are moved in.
    RawNotificationMessage(MessageTypeCore type, std::uint32_t notificationId, std::vector<Parameter> parameters);
    ~RawNotificationMessage() override = default;

    std::uint32_t getNotificationId() const { return notificationId_; }
    /// The core may move the parameters out.
    std::vector<Parameter>& getParameters() { return parameters_; }

    /// Head, " notificationId=0x<hex>", the parameters if any, ")".
    void print(tq::log::LogStream& stream) const override;

private:
    std::uint32_t notificationId_;
    std::vector<Parameter> parameters_;
};

}  // namespace qev
