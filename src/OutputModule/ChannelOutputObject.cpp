/*
 * Builds the web-interface channel view and gives it a one-line log form. The constructor stores
 * the flags and the shared views directly. The log form names the shown notification and the
 * channel type instead of printing them whole.
 */
#include "OutputModule/ChannelOutputObject.h"

#include "CoreModule/EscapedText.h"

namespace qev {

ChannelOutputObject::ChannelOutputObject(bool active, std::shared_ptr<NotificationOutputObject> activeNotification,
                                         std::uint32_t busyPrio, std::shared_ptr<ChanneltypeOutputObject> channelType,
                                         std::string uuid, std::string name, std::string uri)
    : active_(active),
      activeNotification_(std::move(activeNotification)),
      busyPrio_(busyPrio),
      channelType_(std::move(channelType)) {
    // Uuid, name and uri belong to ResourceOutputObject, so they go through its setters rather
    // than the initialiser list.
    setUuid(std::move(uuid));
    setName(std::move(name));
    setUri(std::move(uri));
}

tq::log::LogStream& operator<<(tq::log::LogStream& stream, const ChannelOutputObject& channel) {
    const auto shown = channel.getActiveNotification();
    const auto channelType = channel.getChannelType();
    // A channel's name is a display client's: escaped, so that it cannot break the line.
    stream << "(uuid=" << channel.getUuid() << " name=" << EscapedText{channel.getName()}
           << " active=" << (channel.isActive() ? 1 : 0) << " busyPrio=" << channel.getBusyPrio()
           << " activeNotification=";
    // A notification with an empty name prints as "null", the same as no notification at all.
    if (shown && !shown->getName().empty()) {
        stream << shown->getName();
    } else {
        stream << "null";
    }
    stream << " channelType=";
    if (channelType) {
        stream << channelType->getUuid();
    } else {
        stream << "null";
    }
    return stream << ")";
}

}  // namespace qev
