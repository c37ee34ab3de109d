#pragma once

#include "CoreModule/Resource.h"

#include <tq/log/LogStream.h>

#include <cstdint>
#include <memory>
#include <string>

namespace qev {

class Notification;

/// One concrete output a display client registered; it names its channel type by uuid.
/// Holds whether it is active, the client's busy priority and the notification it shows,
/// and remembers that the shown notification was set until the change is recognized.
/// No lock: the core's channels are used only on the core thread.
class Channel : public Resource {
public:
    /// Empty uuid, name and channel type uuid; its maker sets them.
    Channel() = default;
    ~Channel() override = default;

    /// Channels are the same channel when their uuids are equal; nothing else is compared.
    bool operator==(const Channel& other) const { return uuid_ == other.uuid_; }
    bool operator==(const std::string& uuid) const { return uuid_ == uuid; }

    const std::string& getUuid() const { return uuid_; }
    void setUuid(const std::string& uuid) { uuid_ = uuid; }
    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    bool isActive() const { return active_; }
    void setActive(bool active) { active_ = active; }
    std::uint32_t getBusyPrio() const { return busyPrio_; }
    void setBusyPrio(std::uint32_t busyPrio) { busyPrio_ = busyPrio; }
    const std::string& getChannelTypeUuid() const { return channelTypeUuid_; }
    void setChannelTypeUuid(const std::string& uuid) { channelTypeUuid_ = uuid; }

    std::shared_ptr<Notification> getActiveNotification() const { return activeNotification_; }
    /// Stores the notification (empty: none) and marks the change, whatever was shown and
    /// whether or not the channel is active.
    void setActiveNotification(std::shared_ptr<Notification> notification);
    bool getActiveNotificationChanged() const { return activeNotificationChanged_; }
    void setActiveNotificationRecognized() { activeNotificationChanged_ = false; }

    /// "/Veldran/channels/" followed by the uuid.
    std::string getUri() const;

    /// "(uuid=… name=… active=1|0 busyPrio=… activeNotification=<id>|null channelType=…)".
    void print(tq::log::LogStream& stream) const;

private:
    bool active_ = false;
    std::uint32_t busyPrio_ = 0;
    std::shared_ptr<Notification> activeNotification_;
    std::string channelTypeUuid_;
    bool activeNotificationChanged_ = false;
};

inline tq::log::LogStream& operator<<(tq::log::LogStream& stream, const Channel& channel) {
    channel.print(stream);
    return stream;
}

}  // namespace qev
