#pragma once

#include "CoreModule/ObjectInputMessageInterface.h"
#include "CoreModule/testsupport/TraceRecorder.h"

namespace qev::testing {

/// A core as the web-interface output module sees it: every request is recorded as one line
/// with the transaction id it carried, and answered with that id. The lines read, e.g.:
///
///   [INVALID_ID] createChanneltypes PrimaryDisplay=<uuid>,Audio=<uuid>
///   [7] createChannel hud active=1 busyPrio=0 channelType=<uuid>
///   [8] setChannelIsActive <uuid> 0
///
/// Thread-safe (see TraceRecorder).
class RecordingObjectInput : public ObjectInputMessageInterface, public TraceRecorder {
public:
    tq::TransactionId createChanneltypes(tq::TransactionId id, std::vector<ChannelType> channelTypes) override;
    tq::TransactionId createChannel(tq::TransactionId id, std::shared_ptr<Channel> channel) override;
    tq::TransactionId setChannelIsActive(tq::TransactionId id, const std::string& channelUuid, bool active) override;
    tq::TransactionId setChannelBusyPrio(tq::TransactionId id, const std::string& channelUuid,
                                         unsigned int busyPrio) override;
    tq::TransactionId setChannelIsActiveAndBusyPrio(tq::TransactionId id, const std::string& channelUuid, bool active,
                                                    unsigned int busyPrio) override;
    /// "setNotificationConfirmed <uuid>", then " acceptedWhileWaiting" for that promise.
    tq::TransactionId setNotificationConfirmed(tq::TransactionId id, const std::string& notificationUuid,
                                               ConfirmationPromise promise) override;
    tq::TransactionId presentationStarted(tq::TransactionId id, unsigned int notificationId,
                                          std::chrono::steady_clock::time_point startedAt) override;
};

}  // namespace qev::testing
