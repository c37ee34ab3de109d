#pragma once

#include "CoreModule/Resource.h"

#include <tq/log/LogStream.h>

#include <memory>
#include <string>
#include <vector>

namespace qev {

class Channel;
class Notification;

/// One kind of output ("PrimaryDisplay", "SecondaryDisplay", "Audio", "HUD"): holds the
/// notification it shows and its channels, and remembers that the shown notification was
/// set until the change is recognized. Copies share the notification and the channel
/// objects. No lock: the core's channel types are used only on the core thread.
class ChannelType : public Resource {
public:
    ChannelType(const std::string& uuid, const std::string& name);
    ChannelType(const ChannelType& other) = default;
    ChannelType& operator=(const ChannelType& other) = default;
    ~ChannelType() override = default;

    const std::string& getUuid() const { return uuid_; }
    const std::string& getName() const { return name_; }
    /// "/Veldran/channeltypes/" followed by the uuid.
    std::string getUri() const;

    std::shared_ptr<Notification> getActiveNotification() const { return activeNotification_; }
    /// Hands the notification (empty: none) to every channel that is active now, stores it
    /// and marks the change, also when it is the notification shown before. Inactive
    /// channels keep their notification and their flag.
    void setActiveNotification(std::shared_ptr<Notification> notification);
    bool getActiveNotificationChanged() const { return activeNotificationChanged_; }
    void setActiveNotificationRecognized() { activeNotificationChanged_ = false; }

    /// The channel pointers in order of addition; the channels themselves are shared.
    std::vector<std::shared_ptr<Channel>> getChannels() const { return channels_; }
    /// Appends the channel as it is: no check of its state or of duplicates, and it does
    /// not get the current notification. The pointer must not be empty.
    void addChannel(std::shared_ptr<Channel> channel);
    /// Removes the first channel with exactly this uuid; none found changes nothing.
    void removeChannel(const std::string& uuid);

    /// "(uuid=… name=…)".
    void print(tq::log::LogStream& stream) const;

private:
    std::shared_ptr<Notification> activeNotification_;
    std::vector<std::shared_ptr<Channel>> channels_;
    bool activeNotificationChanged_ = false;
};

inline tq::log::LogStream& operator<<(tq::log::LogStream& stream, const ChannelType& channelType) {
    channelType.print(stream);
    return stream;
}

}  // namespace qev
