/*
 * Builds the three forms of a channel event and writes any of them to the log. An empty pointer
 * prints as "null", both for the single channel and for each list entry.
 */
#include "OutputModule/ChannelEvent.h"

namespace qev {

ChannelEvent::ChannelEvent(std::shared_ptr<ChannelOutputObject> channel, MessageTypeOutput type)
    : tq::Message<MessageTypeOutput>(type), channel_(std::move(channel)) {}

ChannelEvent::ChannelEvent(std::string channelUuid)
    : tq::Message<MessageTypeOutput>(MessageTypeOutput::CHANNEL_DELETED), channelUuid_(std::move(channelUuid)) {}

// The type is fixed to ACTIVE_NOTIFICATION_CHANGED, and the single channel stays empty.
ChannelEvent::ChannelEvent(ChannelList channelsToUpdate)
    : tq::Message<MessageTypeOutput>(MessageTypeOutput::ACTIVE_NOTIFICATION_CHANGED),
      channelsToUpdate_(std::move(channelsToUpdate)) {}

void ChannelEvent::print(tq::log::LogStream& stream) const {
    printHead(stream);
    stream << " channel=";
    if (channel_) {
        stream << *channel_;
    } else {
        stream << "null";
    }
    stream << " channelsToUpdate={ {";
    // Entries are numbered by position, so a list holding view a and then an empty pointer prints
    // " 0:<a> 1:null".
    for (std::size_t i = 0; i < channelsToUpdate_.size(); ++i) {
        stream << " " << i << ":";
        if (channelsToUpdate_[i]) {
            stream << *channelsToUpdate_[i];
        } else {
            stream << "null";
        }
    }
    stream << " }})";
}

}  // namespace qev
