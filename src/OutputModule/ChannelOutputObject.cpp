#include "OutputModule/ChannelOutputObject.h"

namespace qev {

tq::log::LogStream& operator<<(tq::log::LogStream& stream, const ChannelOutputObject& channel) {
    const auto shown = channel.getActiveNotification();
    const auto channelType = channel.getChannelType();
    stream << "(uuid=" << channel.getUuid() << " name=" << channel.getName()
           << " active=" << (channel.isActive() ? 1 : 0) << " busyPrio=" << channel.getBusyPrio()
           << " activeNotification=";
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
