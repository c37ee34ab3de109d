/*
 * Holds a channel type's shown notification and its channels. Setting the notification first
 * pushes it to the channels that are active at that moment, then stores it and raises the changed
 * flag. Channels are appended as given and removed by uuid.
 */
#include "CoreModule/ChannelType.h"

#include "CoreModule/Channel.h"
#include "CoreModule/Notification.h"

#include <algorithm>

namespace qev {

ChannelType::ChannelType(const std::string& uuid, const std::string& name) : Resource(uuid, name) {}

std::string ChannelType::getUri() const { return "/Veldran/channeltypes/" + uuid_; }

void ChannelType::setActiveNotification(std::shared_ptr<Notification> notification) {
    for (const auto& channel : channels_) {
        if (channel->isActive()) {
            channel->setActiveNotification(notification);
        }
    }
    activeNotification_ = std::move(notification);
    activeNotificationChanged_ = true;
}

void ChannelType::addChannel(std::shared_ptr<Channel> channel) { channels_.push_back(std::move(channel)); }

void ChannelType::removeChannel(const std::string& uuid) {
    const auto found = std::find_if(channels_.begin(), channels_.end(),
                                    [&uuid](const std::shared_ptr<Channel>& channel) { return *channel == uuid; });
    if (found != channels_.end()) {
        channels_.erase(found);
    }
}

void ChannelType::print(tq::log::LogStream& stream) const { stream << "(uuid=" << uuid_ << " name=" << name_ << ")"; }

}  // namespace qev
