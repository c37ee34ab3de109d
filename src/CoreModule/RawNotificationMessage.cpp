/*
 * Builds and logs the messages that switch one notification id on or off. The constructors set the
 * type and the id, and can also move in the parameters, and print writes them after the common
 * head.
 */
#include "CoreModule/RawNotificationMessage.h"

#include <ios>

namespace qev {

RawNotificationMessage::RawNotificationMessage(MessageTypeCore type, std::uint32_t notificationId)
    : tq::Message<MessageTypeCore>(type), notificationId_(notificationId) {}

RawNotificationMessage::RawNotificationMessage(MessageTypeCore type, std::uint32_t notificationId,
                                               std::vector<Parameter> parameters)
    : tq::Message<MessageTypeCore>(type), notificationId_(notificationId), parameters_(std::move(parameters)) {}

void RawNotificationMessage::print(tq::log::LogStream& stream) const {
    printHead(stream);
    // std::dec puts decimal back, so the parameter indices written after this are not in hex.
    stream << " notificationId=0x" << std::hex << notificationId_ << std::dec;
    if (!parameters_.empty()) {
        stream << " parameters={";
        for (std::size_t i = 0; i < parameters_.size(); ++i) {
            stream << " " << i << ":" << parameters_[i];
        }
        stream << " }";
    }
    stream << ")";
}

}  // namespace qev
