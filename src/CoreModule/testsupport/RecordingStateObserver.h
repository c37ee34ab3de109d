#pragma once

#include "CoreModule/QevStateObserverBase.h"
#include "CoreModule/testsupport/TraceRecorder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qev {
class Notification;
}

namespace qev::testing {

/// A QevStateObserverBase that records every call as one line of text, in call order, so
/// that a test can compare a whole trace with the expected one. The lines read, e.g.:
///
///   notificationCreated 0xA064 vehicleStatusElement
///   notificationUpdated 0xA05A show=2 presentation=2
///   activeNotificationChanged primary shows 0xA05A, audio shows none
///   channelUpdated primary shows 0xA05A
///   startMinimalShowtimeTimer 0xA05A 1000 ms
///   startRetriggerTimer 0xA43B 1300 ms request 1
///   notifyThatPresentationStarted 0xA05A
///
/// Notifications appear as "0x" and their id in upper-case hexadecimal; a notification
/// uuid is translated back to that label once the notification was reported. Channels
/// appear by name, deleted channels by uuid. The state values are read at the moment of
/// the call, since the state goes on changing the shared objects.
///
/// Thread-safe (see TraceRecorder).
/// Derived doubles may override an operation and call the base to keep the recording.
class RecordingStateObserver : public QevStateObserverBase, public TraceRecorder {
public:
    /// "0x" and the notification's id in upper-case hexadecimal.
    static std::string label(const Notification& notification);
    static std::string label(unsigned int notificationId);

    void notificationCreated(std::shared_ptr<Notification> notification,
                             std::shared_ptr<VehicleStatusNotificationElement> element) override;
    void notificationDeleted(const std::string& notificationUuid,
                             std::shared_ptr<VehicleStatusNotificationElement> element) override;
    void notificationUpdated(std::shared_ptr<Notification> notification) override;
    void parameterCreated(std::shared_ptr<Parameter> parameter) override;
    void parameterDeleted(const std::string& parameterUuid) override;
    void parameterUpdated(std::shared_ptr<Parameter> parameter) override;
    void channelCreated(std::shared_ptr<Channel> channel) override;
    void channelDeleted(const std::string& channelUuid) override;
    void channelUpdated(std::shared_ptr<Channel> channel) override;
    void channelTypeCreated(std::shared_ptr<ChannelType> channelType) override;
    void channelTypeDeleted(std::shared_ptr<ChannelType> channelType) override;
    void activeNotificationChanged(std::vector<std::shared_ptr<Channel>> channels) override;
    void vehicleStatusNotificationElementCreated(std::shared_ptr<VehicleStatusNotificationElement> element) override;
    void startMinimalShowtimeTimer(unsigned int milliseconds, unsigned int notificationId) override;
    void startShortenedShowtimeTimer(unsigned int milliseconds, unsigned int notificationId) override;
    void startNormalShowtimeTimer(unsigned int milliseconds, unsigned int notificationId) override;
    void startRetriggerTimer(unsigned int milliseconds, unsigned int notificationId,
                             std::uint8_t retriggerRequestId) override;
    void stopShowtimeTimers(unsigned int notificationId) override;
    void notifyThatPresentationInitialized(unsigned int notificationId) override;
    void notifyThatPresentationStarted(unsigned int notificationId) override;
    void notifyThatMinimalPresentationShowtimeReached(unsigned int notificationId) override;
    void notifyThatShortenedPresentationShowtimeReached(unsigned int notificationId) override;
    void notifyThatNormalPresentationShowtimeReached(unsigned int notificationId) override;
    void notifyThatNotificationWasConfirmed(unsigned int notificationId) override;
    void notifyThatPresentationFinished(unsigned int notificationId) override;
    void notifyThatPresentationPostponed(unsigned int notificationId) override;
    void notifyThatNotificationIsInvalid(unsigned int notificationId) override;
};

}  // namespace qev::testing
