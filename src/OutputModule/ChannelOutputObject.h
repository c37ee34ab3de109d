#pragma once

#include "OutputModule/ChanneltypeOutputObject.h"
#include "OutputModule/NotificationOutputObject.h"
#include "OutputModule/ResourceOutputObject.h"

#include <tq/log/LogStream.h>

#include <cstdint>
#include <memory>
#include <string>

namespace qev {

/// The web-interface view of one channel: its flags, a view of the notification it shows
/// and the view of its channel type (shared with the module's channel-type list), and,
/// once looked up, the database ids of both (-1 until then).
class ChannelOutputObject : public ResourceOutputObject {
public:
    ChannelOutputObject() = default;
    /// Both database ids start at -1.
    ChannelOutputObject(bool active, std::shared_ptr<NotificationOutputObject> activeNotification,
                        std::uint32_t busyPrio, std::shared_ptr<ChanneltypeOutputObject> channelType,
                        std::string uuid, std::string name, std::string uri);

    bool isActive() const { return active_; }
    void setActive(bool active) { active_ = active; }
    /// Empty when the channel shows nothing.
    std::shared_ptr<NotificationOutputObject> getActiveNotification() const { return activeNotification_; }
    void setActiveNotification(std::shared_ptr<NotificationOutputObject> notification) {
        activeNotification_ = std::move(notification);
    }
    std::int64_t getActiveNotificationDbId() const { return activeNotificationDbId_; }
    void setActiveNotificationDbId(std::int64_t id) { activeNotificationDbId_ = id; }
    std::uint32_t getBusyPrio() const { return busyPrio_; }
    void setBusyPrio(std::uint32_t busyPrio) { busyPrio_ = busyPrio; }
    /// Empty when the channel has no known channel type.
    std::shared_ptr<ChanneltypeOutputObject> getChannelType() const { return channelType_; }
    void setChannelType(std::shared_ptr<ChanneltypeOutputObject> channelType) { channelType_ = std::move(channelType); }
    std::int64_t getChannelTypeDbId() const { return channelTypeDbId_; }
    void setChannelTypeDbId(std::int64_t id) { channelTypeDbId_ = id; }

private:
    bool active_ = false;
    std::shared_ptr<NotificationOutputObject> activeNotification_;
    std::int64_t activeNotificationDbId_ = -1;
    std::uint32_t busyPrio_ = 0;
    std::shared_ptr<ChanneltypeOutputObject> channelType_;
    std::int64_t channelTypeDbId_ = -1;
};

/// "(uuid=… name=… active=1|0 busyPrio=… activeNotification=<name>|null channelType=<uuid>|null)";
/// a shown notification without a name writes "null".
tq::log::LogStream& operator<<(tq::log::LogStream& stream, const ChannelOutputObject& channel);

}  // namespace qev
