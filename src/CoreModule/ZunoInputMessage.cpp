/*
 * Builds and logs the messages that the web-interface side sends to the core. Each constructor
 * fixes the message type from its argument list and fills only that type's fields. print switches
 * on the type and writes just those fields between the common head and the closing parenthesis.
 */
#include "CoreModule/ZunoInputMessage.h"

#include <ios>

namespace qev {

ZunoInputMessage::ZunoInputMessage(std::shared_ptr<Channel> channel)
    : tq::Message<MessageTypeCore>(MessageTypeCore::CREATE_CHANNEL), channel_(std::move(channel)) {}

ZunoInputMessage::ZunoInputMessage(std::uint32_t notificationId, TimePoint presentationStarted)
    : tq::Message<MessageTypeCore>(MessageTypeCore::PRESENTATION_OF_ACTIVE_NOTIFICATION_STARTED),
      notificationId_(notificationId),
      presentationStarted_(presentationStarted) {}

ZunoInputMessage::ZunoInputMessage(const std::string& channelUuid, bool isActive)
    : tq::Message<MessageTypeCore>(MessageTypeCore::SET_CHANNEL_IS_ACTIVE), channelUuid_(channelUuid), isActive_(isActive) {}

// This overload and the bool one differ only in the second argument's type. A plain int argument
// converts equally well to both, so the call is ambiguous and won't compile; pass a real bool or
// an unsigned value.
ZunoInputMessage::ZunoInputMessage(const std::string& channelUuid, std::uint32_t busyPrio)
    : tq::Message<MessageTypeCore>(MessageTypeCore::SET_CHANNEL_BUSYPRIO), channelUuid_(channelUuid), busyPrio_(busyPrio) {}

ZunoInputMessage::ZunoInputMessage(const std::string& channelUuid, bool isActive, std::uint32_t busyPrio)
    : tq::Message<MessageTypeCore>(MessageTypeCore::SET_CHANNEL_IS_ACTIVE_AND_BUSYPRIO),
      channelUuid_(channelUuid),
      isActive_(isActive),
      busyPrio_(busyPrio) {}

// When no promise is given it is NONE, which print leaves out.
ZunoInputMessage::ZunoInputMessage(const std::string& notificationUuid, ConfirmationPromise promise)
    : tq::Message<MessageTypeCore>(MessageTypeCore::SET_NOTIFICATION_CONFIRMED),
      notificationUuid_(notificationUuid),
      promise_(promise) {}

void ZunoInputMessage::print(tq::log::LogStream& stream) const {
    printHead(stream);
    switch (getMessageType()) {
        case MessageTypeCore::CREATE_CHANNEL:
            stream << " channel=";
            // A CREATE_CHANNEL message built from an empty pointer prints "null" instead of
            // dereferencing it.
            if (channel_) {
                stream << *channel_;
            } else {
                stream << "null";
            }
            break;
        case MessageTypeCore::SET_CHANNEL_IS_ACTIVE:
            stream << " channelUuid=" << channelUuid_ << " isActive=" << isActive_;
            break;
        case MessageTypeCore::SET_CHANNEL_BUSYPRIO:
            stream << " channelUuid=" << channelUuid_ << " busyPrio=" << busyPrio_;
            break;
        case MessageTypeCore::SET_CHANNEL_IS_ACTIVE_AND_BUSYPRIO:
            stream << " channelUuid=" << channelUuid_ << " isActive=" << isActive_ << " busyPrio=" << busyPrio_;
            break;
        case MessageTypeCore::SET_NOTIFICATION_CONFIRMED:
            stream << " notificationUuid=" << notificationUuid_;
            // Only ACCEPTED_WHILE_WAITING is written; every other promise value adds nothing.
            if (promise_ == ConfirmationPromise::ACCEPTED_WHILE_WAITING) {
                stream << " acceptedWhileWaiting=1";
            }
            break;
        case MessageTypeCore::PRESENTATION_OF_ACTIVE_NOTIFICATION_STARTED:
            stream << " notificationId=0x" << std::hex << notificationId_ << std::dec;
            break;
        // Any other type writes nothing between the head and the closing parenthesis.
        default:
            break;
    }
    stream << ")";
}

}  // namespace qev
