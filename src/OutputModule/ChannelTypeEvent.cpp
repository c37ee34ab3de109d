/*
 * Builds the channel-type message and writes its log form: the type's uuid and name, or "null"
 * when the view is empty.
 */
#include "OutputModule/ChannelTypeEvent.h"

namespace qev {

ChannelTypeEvent::ChannelTypeEvent(std::shared_ptr<ChanneltypeOutputObject> channelType, MessageTypeOutput type)
    : tq::Message<MessageTypeOutput>(type), channelType_(std::move(channelType)) {}

void ChannelTypeEvent::print(tq::log::LogStream& stream) const {
    printHead(stream);
    stream << " channelType=";
    if (channelType_) {
        stream << "(uuid=" << channelType_->getUuid() << " name=" << channelType_->getName() << ")";
    } else {
        stream << "null";
    }
    stream << ")";
}

}  // namespace qev
