/*
 * Builds the high-priority CREATE_CHANNELTYPES core message around a moved-in list of channel
 * types, and writes that list into a log line.
 */
#include "CoreModule/CreateChanneltypesMessage.h"

namespace qev {

CreateChanneltypesMessage::CreateChanneltypesMessage(std::vector<ChannelType> channelTypes)
    : tq::Message<MessageTypeCore>(MessageTypeCore::CREATE_CHANNELTYPES, tq::MessagePriority::HIGH),
      channelTypes_(std::move(channelTypes)) {}

void CreateChanneltypesMessage::print(tq::log::LogStream& stream) const {
    printHead(stream);
    stream << " channeltypes={{";
    // The index is the element's position in the list, counting from 0, so two types print as "
    // 0:<first> 1:<second>".
    for (std::size_t i = 0; i < channelTypes_.size(); ++i) {
        stream << " " << i << ":" << channelTypes_[i];
    }
    stream << " }})";
}

}  // namespace qev
