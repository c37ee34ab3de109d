// The registries of channel types and channels of qev::QevState.

#include "CoreModule/QevState.h"

#include "CoreModule/EscapedText.h"

#include <algorithm>

namespace qev {

using tq::log::LogLevel;

bool QevState::addChannelType(std::shared_ptr<ChannelType> channelType) {
    const char* refusal = nullptr;
    if (!channelType) {
        if (LogEnabled(LogLevel::WARNING)) {
            LogWarn() << "ChannelType can not be created. ChannelType is invalid.";
        }
        return false;
    }
    if (channelType->getName().empty() || channelType->getUuid().empty()) {
        refusal = "ChannelType has either no name, or no UUID set: ";
    } else if (getChannelTypeByUuid(channelType->getUuid())) {
        refusal = "ChannelType with this UUID already exists: ";
    } else if (getChannelTypeByName(channelType->getName())) {
        refusal = "ChannelType with this name already exists: ";
    }
    if (refusal != nullptr) {
        if (LogEnabled(LogLevel::WARNING)) {
            LogWarn() << refusal << *channelType;
        }
        return false;
    }
    supportedChannelTypes_.push_back(channelType);
    if (LogEnabled(LogLevel::DEBUG)) {
        LogDebug() << "Created channel type: " << channelType->getName();
    }
    return true;
}

bool QevState::addChannelTypes(std::vector<ChannelType> channelTypes) {
    for (const auto& channelType : channelTypes) {
        if (!addChannelType(std::make_shared<ChannelType>(channelType))) {
            return false;
        }
    }
    return true;
}

bool QevState::removeChannelType(const std::string& uuid) {
    const auto found = std::find_if(supportedChannelTypes_.begin(), supportedChannelTypes_.end(),
                                    [&uuid](const std::shared_ptr<ChannelType>& t) { return t->getUuid() == uuid; });
    if (found == supportedChannelTypes_.end()) {
        return false;
    }
    const auto removed = *found;
    supportedChannelTypes_.erase(found);
    if (LogEnabled(LogLevel::VERBOSE)) {
        LogVerbose() << "ChannelType deleted:" << *removed;
    }
    return true;
}

bool QevState::addChannel(std::shared_ptr<Channel> channel) {
    if (!channel || channel->getChannelTypeUuid().empty() || channel->getName().empty() || channel->getUuid().empty()) {
        if (LogEnabled(LogLevel::WARNING)) {
            const Channel none;
            const Channel& shown = channel ? *channel : none;
            LogWarn() << "Channel can not be created. Channel is invalid. Name:" << EscapedText{shown.getName()}
                      << " uuid:" << shown.getUuid() << " channeltype:" << shown.getChannelTypeUuid();
        }
        return false;
    }
    if (getChannelByUuid(channel->getUuid())) {
        if (LogEnabled(LogLevel::WARNING)) {
            LogWarn() << "Channel with this UUID already exists: " << *channel;
        }
        return false;
    }
    const auto channelType = getChannelTypeByUuid(channel->getChannelTypeUuid());
    if (!channelType) {
        if (LogEnabled(LogLevel::WARNING)) {
            LogWarn() << "Channel can not be created. Specified ChannelType does not exist: "
                      << channel->getChannelTypeUuid();
        }
        return false;
    }
    const auto sameName = std::find_if(channels_.begin(), channels_.end(), [&channel](const std::shared_ptr<Channel>& c) {
        return !c->getUuid().empty() && c->getName() == channel->getName();
    });
    if (sameName != channels_.end()) {
        if (LogEnabled(LogLevel::VERBOSE)) {
            LogVerbose() << "Channel with the name " << EscapedText{channel->getName()}
                         << " already exists. Old channel will be replaced by the new one.";
        }
        const std::string oldUuid = (*sameName)->getUuid();
        removeChannel(oldUuid);
    }
    channels_.push_back(channel);
    channelType->addChannel(channel);
    if (LogEnabled(LogLevel::INFO)) {
        LogInfo() << "Created channel: " << EscapedText{channel->getName()};
    }
    if (activeNotificationInNewActiveChannel(channel)) {
        if (const auto receiver = observer()) {
            if (LogEnabled(LogLevel::VERBOSE)) {
                LogVerbose() << "Created channel " << EscapedText{channel->getName()} << " will be updated with activated notification.";
            }
            receiver->channelUpdated(channel);
        }
    }
    return true;
}

bool QevState::removeChannel(const std::string& uuid) {
    const auto found = std::find_if(channels_.begin(), channels_.end(),
                                    [&uuid](const std::shared_ptr<Channel>& c) { return c->getUuid() == uuid; });
    if (found == channels_.end()) {
        return false;
    }
    // Kept, because `uuid` may be the removed channel's own.
    const auto removed = *found;
    if (const auto channelType = getChannelTypeByUuid(removed->getChannelTypeUuid())) {
        channelType->removeChannel(removed->getUuid());
    }
    channels_.erase(found);
    if (const auto receiver = observer()) {
        receiver->channelDeleted(removed->getUuid());
    }
    if (LogEnabled(LogLevel::VERBOSE)) {
        LogVerbose() << "Deleted channel with uuid: " << removed->getUuid();
    }
    return true;
}

bool QevState::setChannelIsActive(std::string uuid, bool active) {
    const auto channel = getChannelByUuid(uuid);
    if (!channel) {
        return false;
    }
    channel->setActive(active);
    if (active && activeNotificationInNewActiveChannel(channel)) {
        if (const auto receiver = observer()) {
            receiver->channelUpdated(channel);
        }
    }
    return true;
}

bool QevState::setChannelBusyPrio(std::string uuid, unsigned busyPrio) {
    const auto channel = getChannelByUuid(uuid);
    if (!channel) {
        return false;
    }
    channel->setBusyPrio(busyPrio);
    return true;
}

bool QevState::setChannelIsActiveAndBusyPrio(std::string uuid, bool active, unsigned busyPrio) {
    const auto channel = getChannelByUuid(uuid);
    if (!channel) {
        return false;
    }
    channel->setActive(active);
    channel->setBusyPrio(busyPrio);
    return true;
}

bool QevState::activeNotificationInNewActiveChannel(std::shared_ptr<Channel> channel) {
    if (!channel) {
        return false;
    }
    const auto channelType = getChannelTypeByUuid(channel->getChannelTypeUuid());
    if (!channelType) {
        return false;
    }
    const auto shownByType = channelType->getActiveNotification();
    const auto channelCount = channelType->getChannels().size();

    if (channelCount == 1) {
        // The channel type's only channel: it may pull a waiting notification into an idle
        // channel type. Only this channel is published here.
        if (shownByType) {
            channel->setActiveNotification(shownByType);
            notifyActiveNotificationChanges(channel);
            return true;
        }
        if (setNextNotificationsToActivate(channelType->getName())) {
            notifyActiveNotificationChanges(channel);
            return true;
        }
    } else if (channelCount >= 2) {
        const auto shownByChannel = channel->getActiveNotification();
        const bool clear = !shownByType && shownByChannel;
        const bool mirror = shownByType && (!shownByChannel || shownByChannel->getId() != shownByType->getId());
        if (clear || mirror) {
            channel->setActiveNotification(shownByType);
            notifyActiveNotificationChanges(channel);
            return true;
        }
    }
    if (LogEnabled(LogLevel::VERBOSE)) {
        LogVerbose() << "No notification update has to be performed in channel: " << channel->getUuid();
    }
    return false;
}

bool QevState::checkIfChannelsForChannelTypesOfNotificationAreRegistered(const NotificationPtr& notification) const {
    if (!notification) {
        if (LogEnabled(LogLevel::WARNING)) {
            LogWarn() << "Not able to check if there are channels registered for the channeltypes of the notification, "
                         "because it's null.";
        }
        return false;
    }
    // Only the master channel type counts: without it the notification cannot be shown.
    const auto& names = notification->getChannelTypes();
    const auto& master = notification->getMasterChannelType();
    if (std::find(names.begin(), names.end(), master) == names.end()) {
        return false;
    }
    const auto masterType = getChannelTypeByName(master);
    if (!masterType) {
        return false;
    }
    return std::any_of(channels_.begin(), channels_.end(), [&masterType](const std::shared_ptr<Channel>& c) {
        return c->isActive() && c->getChannelTypeUuid() == masterType->getUuid();
    });
}

}  // namespace qev
