#pragma once

#include "CoreModule/NotificationTriggerResultInterface.h"
#include "CoreModule/ObjectOutputMessageInterface.h"
#include "CoreModule/testsupport/TraceRecorder.h"

#include <string>

namespace qev::testing {

/// An output and trigger-result receiver of the core that records every call as one line,
/// in call order, with the transaction id it carried, so that a test compares the whole
/// trace with the expected one. The lines read, e.g.:
///
///   [12] out notificationCreated 0xA064 vehicleStatusElement
///   [12] out notificationUpdated 0xA064 show=1 presentation=1
///   [12] out activeNotificationChanged primary shows 0xA064, audio shows none
///   [12] trig presentationInitialized 0xA064
///   [INVALID_ID] out vehicleStatusNotificationElementCreated VehicleStatusObject lists 0
///
/// Notifications appear as "0x" and their id in upper-case hexadecimal (a notification uuid
/// is translated back once the notification was reported), channels by name, deleted
/// channels and parameters by uuid. Values are read at the moment of the call, since the
/// core goes on changing its objects.
///
/// Thread-safe (see TraceRecorder): the core thread records while a test thread reads and
/// waits. Derived doubles may override an operation and call the base to keep the recording.
class RecordingCoreReceiver : public ObjectOutputMessageInterface,
                              public NotificationTriggerResultInterface,
                              public TraceRecorder {
public:
    tq::TransactionId notificationCreated(tq::TransactionId id, std::shared_ptr<Notification> notification,
                                          std::shared_ptr<VehicleStatusNotificationElement> element) override;
    tq::TransactionId notificationUpdated(tq::TransactionId id, std::shared_ptr<Notification> notification) override;
    tq::TransactionId notificationDeleted(tq::TransactionId id, std::string notificationUuid,
                                          std::shared_ptr<VehicleStatusNotificationElement> element) override;
    tq::TransactionId parameterCreated(tq::TransactionId id, const std::shared_ptr<Parameter>& parameter) override;
    tq::TransactionId parameterDeleted(tq::TransactionId id, const std::string& parameterUuid) override;
    tq::TransactionId parameterUpdated(tq::TransactionId id, const std::shared_ptr<Parameter>& parameter) override;
    tq::TransactionId channelCreated(tq::TransactionId id, std::shared_ptr<Channel> channel) override;
    tq::TransactionId channelUpdated(tq::TransactionId id, std::shared_ptr<Channel> channel) override;
    tq::TransactionId channelDeleted(tq::TransactionId id, const std::string& channelUuid) override;
    tq::TransactionId channelTypeCreated(tq::TransactionId id, std::shared_ptr<ChannelType> channelType) override;
    tq::TransactionId channelTypeDeleted(tq::TransactionId id, const std::string& channelTypeUuid) override;
    tq::TransactionId activeNotificationChanged(tq::TransactionId id,
                                                std::vector<std::shared_ptr<Channel>> channels) override;
    tq::TransactionId vehicleStatusNotificationElementCreated(
        tq::TransactionId id, std::shared_ptr<VehicleStatusNotificationElement> element) override;
    tq::TransactionId provideService(tq::TransactionId id) override;

    tq::TransactionId presentationInitialized(tq::TransactionId id, unsigned int notificationId) override;
    tq::TransactionId presentationStarted(tq::TransactionId id, unsigned int notificationId) override;
    tq::TransactionId minimalPresentationShowtimeReached(tq::TransactionId id, unsigned int notificationId) override;
    tq::TransactionId shortenedPresentationShowtimeReached(tq::TransactionId id, unsigned int notificationId) override;
    tq::TransactionId normalPresentationShowtimeReached(tq::TransactionId id, unsigned int notificationId) override;
    tq::TransactionId presentationFinished(tq::TransactionId id, unsigned int notificationId) override;
    tq::TransactionId presentationPostponed(tq::TransactionId id, unsigned int notificationId) override;
    tq::TransactionId notificationConfirmed(tq::TransactionId id, unsigned int notificationId) override;
    tq::TransactionId notificationInvalidated(tq::TransactionId id, unsigned int notificationId) override;

protected:
    /// Records "[<id>] <text>".
    void recordCall(tq::TransactionId id, const std::string& text);
};

}  // namespace qev::testing
