/*
 * Declares the abstract receiver through which QevState publishes changes to its notifications,
 * parameters, channels and channel types. QevState also uses it to ask for show time and retrigger
 * timers to be started or stopped, and to report presentation milestones by notification id.
 * QevState gets it through observer(), and each call in QevState is made only when observer()
 * yields one, so the state itself changes even when no receiver is set.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qev {

class Channel;
class ChannelType;
class Notification;
struct Parameter;
class VehicleStatusNotificationElement;

/// How the arbitration state reports to its owner, on the core thread. The first thirteen
/// operations keep their own order of declaration (deletion before update).
class QevStateObserverBase {
public:
    virtual ~QevStateObserverBase() = default;
    virtual void notificationCreated(std::shared_ptr<Notification> notification,
                                     std::shared_ptr<VehicleStatusNotificationElement> element) = 0;
    // element is the shared vehicle status element when the removed notification is a vehicle
    // status one, and an empty pointer for any other notification.
    virtual void notificationDeleted(const std::string& notificationUuid,
                                     std::shared_ptr<VehicleStatusNotificationElement> element) = 0;
    virtual void notificationUpdated(std::shared_ptr<Notification> notification) = 0;
    virtual void parameterCreated(std::shared_ptr<Parameter> parameter) = 0;
    virtual void parameterDeleted(const std::string& parameterUuid) = 0;
    virtual void parameterUpdated(std::shared_ptr<Parameter> parameter) = 0;
    virtual void channelCreated(std::shared_ptr<Channel> channel) = 0;
    virtual void channelDeleted(const std::string& channelUuid) = 0;
    virtual void channelUpdated(std::shared_ptr<Channel> channel) = 0;
    virtual void channelTypeCreated(std::shared_ptr<ChannelType> channelType) = 0;
    virtual void channelTypeDeleted(std::shared_ptr<ChannelType> channelType) = 0;
    virtual void activeNotificationChanged(std::vector<std::shared_ptr<Channel>> channels) = 0;
    virtual void vehicleStatusNotificationElementCreated(std::shared_ptr<VehicleStatusNotificationElement> element) = 0;
    // milliseconds is what is left of the show time counted from the presentation start, or zero
    // once that time has already passed.
    virtual void startMinimalShowtimeTimer(unsigned int milliseconds, unsigned int notificationId) = 0;
    virtual void startShortenedShowtimeTimer(unsigned int milliseconds, unsigned int notificationId) = 0;
    virtual void startNormalShowtimeTimer(unsigned int milliseconds, unsigned int notificationId) = 0;
    // retriggerRequestId is raised by one, wrapping at 255, on each invalidation of a retrigger
    // notification; retriggerTimerDurationExpired ignores an expiry whose id no longer matches.
    virtual void startRetriggerTimer(unsigned int milliseconds, unsigned int notificationId,
                                     std::uint8_t retriggerRequestId) = 0;
    // Called on every deactivation of an active notification, whether or not it is finished.
    virtual void stopShowtimeTimers(unsigned int notificationId) = 0;
    virtual void notifyThatPresentationInitialized(unsigned int notificationId) = 0;
    virtual void notifyThatPresentationStarted(unsigned int notificationId) = 0;
    virtual void notifyThatMinimalPresentationShowtimeReached(unsigned int notificationId) = 0;
    virtual void notifyThatShortenedPresentationShowtimeReached(unsigned int notificationId) = 0;
    virtual void notifyThatNormalPresentationShowtimeReached(unsigned int notificationId) = 0;
    virtual void notifyThatNotificationWasConfirmed(unsigned int notificationId) = 0;
    virtual void notifyThatPresentationFinished(unsigned int notificationId) = 0;
    virtual void notifyThatPresentationPostponed(unsigned int notificationId) = 0;
    // Sent for every invalidation request with a usable id, including when the notification is
    // missing or already invalid.
    virtual void notifyThatNotificationIsInvalid(unsigned int notificationId) = 0;
};

}  // namespace qev
