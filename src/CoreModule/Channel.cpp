#include "CoreModule/Channel.h"

#include "CoreModule/EscapedText.h"
#include "CoreModule/Notification.h"

namespace qev {

void Channel::setActiveNotification(std::shared_ptr<Notification> notification) {
    activeNotification_ = std::move(notification);
    activeNotificationChanged_ = true;
}

std::string Channel::getUri() const { return "/Veldran/channels/" + uuid_; }

void Channel::print(tq::log::LogStream& stream) const {
    // The name is a display client's: escaped, so that it cannot break the line.
    stream << "(uuid=" << uuid_ << " name=" << EscapedText{name_} << " active=" << active_ << " busyPrio=" << busyPrio_
           << " activeNotification=";
    if (activeNotification_) {
        stream << activeNotification_->getId();
    } else {
        stream << "null";
    }
    stream << " channelType=" << channelTypeUuid_ << ")";
}

}  // namespace qev
