#pragma once

#include "OutputModule/ChannelOutputObject.h"
#include "OutputModule/MessageTypeOutput.h"

#include <tq/Message.h>

#include <memory>
#include <string>
#include <vector>

namespace qev {

/// A channel change for an output module's thread: one channel view (created, updated, or
/// a web client's request), the views of the channels whose shown notification changed, or
/// the uuid of a deleted channel. Each constructor fills one of the three.
class ChannelEvent : public tq::Message<MessageTypeOutput> {
public:
    using ChannelList = std::vector<std::shared_ptr<ChannelOutputObject>>;

    /// CREATE_CHANNEL, CHANNEL_CREATED, SET_CHANNEL_… or CHANNEL_UPDATED.
    ChannelEvent(std::shared_ptr<ChannelOutputObject> channel, MessageTypeOutput type);
    /// CHANNEL_DELETED.
    explicit ChannelEvent(std::string channelUuid);
    /// ACTIVE_NOTIFICATION_CHANGED (web-interface output only).
    explicit ChannelEvent(ChannelList channelsToUpdate);
    ~ChannelEvent() override = default;

    std::shared_ptr<ChannelOutputObject> getChannel() const { return channel_; }
    const std::string& getChannelUuid() const { return channelUuid_; }
    const ChannelList& getChannelsToUpdate() const { return channelsToUpdate_; }

    /// Head, " channel=" and the view or "null", " channelsToUpdate={ {", " <index>:<view|null>"
    /// each, " }}", ")"; the uuid of a deleted channel is not written.
    void print(tq::log::LogStream& stream) const override;

private:
    std::shared_ptr<ChannelOutputObject> channel_;
    ChannelList channelsToUpdate_;
    std::string channelUuid_;
};

}  // namespace qev
