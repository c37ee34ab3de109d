// The registries of channel types and channels of qev::QevState.

#include "CoreModule/QevState.h"

#include "CoreModule/EscapedText.h"

#include <algorithm>

namespace qev {

using tq::log::LogLevel;

// The checks run before insertion, so names and UUIDs stay unique in supportedChannelTypes_. A
// null type, an empty name or UUID, or a name or UUID already registered is refused. No observer
// call is made, either for success or for refusal.
bool QevState::addChannelType(std::shared_ptr<ChannelType> channelType) {
    const char* refusal = nullptr;
    if (!channelType) {
        TQ_LOG_WARN(*this) << "ChannelType can not be created. ChannelType is invalid.";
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
        TQ_LOG_WARN(*this) << refusal << *channelType;
        return false;
    }
    supportedChannelTypes_.push_back(channelType);
    TQ_LOG_DEBUG(*this) << "Created channel type: " << channelType->getName();
    return true;
}

// Stops at the first refusal: types before it stay registered and later ones are not tried. An
// empty vector gives true.
bool QevState::addChannelTypes(std::vector<ChannelType> channelTypes) {
    for (const auto& channelType : channelTypes) {
        if (!addChannelType(std::make_shared<ChannelType>(channelType))) {
            return false;
        }
    }
    return true;
}

// Only the list entry is dropped. Channels of this type stay in channels_, and no observer is
// told.
bool QevState::removeChannelType(const std::string& uuid) {
    const auto found = std::find_if(supportedChannelTypes_.begin(), supportedChannelTypes_.end(),
                                    [&uuid](const std::shared_ptr<ChannelType>& t) { return t->getUuid() == uuid; });
    if (found == supportedChannelTypes_.end()) {
        return false;
    }
    const auto removed = *found;
    supportedChannelTypes_.erase(found);
    TQ_LOG_VERBOSE(*this) << "ChannelType deleted:" << *removed;
    return true;
}

// The checks run in order: required fields, duplicate UUID, then the existence of the channel
// type. Only after they all pass is an older channel with the same name removed, which is reported
// as channelDeleted. The new channel is then appended and attached to its type.
bool QevState::addChannel(std::shared_ptr<Channel> channel) {
    if (!channel || channel->getChannelTypeUuid().empty() || channel->getName().empty() || channel->getUuid().empty()) {
        const Channel none;
        const Channel& shown = channel ? *channel : none;
        TQ_LOG_WARN(*this) << "Channel can not be created. Channel is invalid. Name:" << EscapedText{shown.getName()}
                           << " uuid:" << shown.getUuid() << " channeltype:" << shown.getChannelTypeUuid();
        return false;
    }
    if (getChannelByUuid(channel->getUuid())) {
        TQ_LOG_WARN(*this) << "Channel with this UUID already exists: " << *channel;
        return false;
    }
    const auto channelType = getChannelTypeByUuid(channel->getChannelTypeUuid());
    if (!channelType) {
        TQ_LOG_WARN(*this) << "Channel can not be created. Specified ChannelType does not exist: "
                           << channel->getChannelTypeUuid();
        return false;
    }
    // A same name replaces rather than refuses. Only the first match is removed, so the new
    // channel takes that channel's place under its own UUID.
    const auto sameName = std::find_if(channels_.begin(), channels_.end(), [&channel](const std::shared_ptr<Channel>& c) {
        return !c->getUuid().empty() && c->getName() == channel->getName();
    });
    if (sameName != channels_.end()) {
        TQ_LOG_VERBOSE(*this) << "Channel with the name " << EscapedText{channel->getName()}
                              << " already exists. Old channel will be replaced by the new one.";
        const std::string oldUuid = (*sameName)->getUuid();
        removeChannel(oldUuid);
    }
    channels_.push_back(channel);
    channelType->addChannel(channel);
    TQ_LOG_INFO(*this) << "Created channel: " << EscapedText{channel->getName()};
    // By this point activeNotificationInNewActiveChannel has already published the change through
    // notifyActiveNotificationChanges. channelUpdated follows only when the channel's active
    // notification was actually set or cleared.
    if (activeNotificationInNewActiveChannel(channel)) {
        if (const auto receiver = observer()) {
            TQ_LOG_VERBOSE(*this) << "Created channel " << EscapedText{channel->getName()}
                                  << " will be updated with activated notification.";
            receiver->channelUpdated(channel);
        }
    }
    return true;
}

// Returns false for an unknown UUID. Otherwise the channel is detached from its type, if that type
// is still registered, before it is erased, and channelDeleted is then reported.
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
    TQ_LOG_VERBOSE(*this) << "Deleted channel with uuid: " << removed->getUuid();
    return true;
}

// Deactivating only sets the flag: the channel keeps its notification and no observer is told.
// Activating may hand the channel its type's notification and report it through channelUpdated.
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

// Unlike setChannelIsActive, activation here never syncs the channel's notification and never
// reports it.
bool QevState::setChannelIsActiveAndBusyPrio(std::string uuid, bool active, unsigned busyPrio) {
    const auto channel = getChannelByUuid(uuid);
    if (!channel) {
        return false;
    }
    channel->setActive(active);
    channel->setBusyPrio(busyPrio);
    return true;
}

// Returns whether the channel's active notification was set or cleared. A type with no channels,
// or an unknown type, gives false. In addChannel the channel is attached to its type first, so the
// count there is at least one. For example, with two channels where the type shows id 5 and this
// channel shows id 3, the mirror case sets the channel to 5 and returns true.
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
        // The type shows nothing yet, so the result is true only if a waiting notification was
        // activated for this type, looked up by name.
        if (setNextNotificationsToActivate(channelType->getName())) {
            notifyActiveNotificationChanges(channel);
            return true;
        }
    } else if (channelCount >= 2) {
        const auto shownByChannel = channel->getActiveNotification();
        // A channel that still shows a notification the type has dropped is cleared. A channel
        // that shows nothing or a different id is set to the type's notification.
        const bool clear = !shownByType && shownByChannel;
        const bool mirror = shownByType && (!shownByChannel || shownByChannel->getId() != shownByType->getId());
        if (clear || mirror) {
            channel->setActiveNotification(shownByType);
            notifyActiveNotificationChanges(channel);
            return true;
        }
    }
    TQ_LOG_VERBOSE(*this) << "No notification update has to be performed in channel: " << channel->getUuid();
    return false;
}

// Returns false for a null notification, when the master type is not among its channel types, when
// no type has that name, or when no active channel of that type exists. Inactive channels do not
// count.
bool QevState::checkIfChannelsForChannelTypesOfNotificationAreRegistered(const NotificationPtr& notification) const {
    if (!notification) {
        TQ_LOG_WARN(*this)
            << "Not able to check if there are channels registered for the channeltypes of the notification, "
               "because it's null.";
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
