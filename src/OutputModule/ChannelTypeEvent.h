#pragma once

#include "OutputModule/ChanneltypeOutputObject.h"
#include "OutputModule/MessageTypeOutput.h"

#include <tq/Message.h>

#include <memory>

namespace qev {

/// A channel type announced to an output module's thread (CHANNELTYPE_CREATED).
class ChannelTypeEvent : public tq::Message<MessageTypeOutput> {
public:
    ChannelTypeEvent(std::shared_ptr<ChanneltypeOutputObject> channelType, MessageTypeOutput type);
    ~ChannelTypeEvent() override = default;

    std::shared_ptr<ChanneltypeOutputObject> getChannelType() const { return channelType_; }

    /// Head, " channelType=(uuid=… name=…)" or " channelType=null", ")".
    void print(tq::log::LogStream& stream) const override;

private:
    std::shared_ptr<ChanneltypeOutputObject> channelType_;
};

}  // namespace qev
