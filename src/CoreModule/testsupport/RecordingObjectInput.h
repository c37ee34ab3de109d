#pragma once

#include "CoreModule/ObjectInputMessageInterface.h"
#include "CoreModule/testsupport/TraceRecorder.h"

#include <ThreadSafety/Mutex.h>

#include <functional>
#include <memory>
#include <vector>

namespace qev::testing {

/// A core as the web-interface output module sees it: every request is recorded as one line
/// with the transaction id it carried, and answered with that id. The lines read, e.g.:
///
///   [INVALID_ID] createChanneltypes PrimaryDisplay=<uuid>,Audio=<uuid>
///   [7] createChannel hud active=1 busyPrio=0 channelType=<uuid>
///   [8] setChannelIsActive <uuid> 0
///
/// In front of a real core it passes every request on once recorded, and answers with the
/// core's id; only confirmations wait until the test lets them through, so that the core can
/// decide something between the web interface's answer to a confirmation and its own
/// judgement of it.
///
/// Thread-safe: the lines as TraceRecorder; one mutex guards whether confirmations wait and
/// the ones waiting, and it is not held while the core is called.
class RecordingObjectInput : public ObjectInputMessageInterface, public TraceRecorder {
public:
    RecordingObjectInput() = default;
    /// In front of `core`, holding confirmations back until `passConfirmations`.
    explicit RecordingObjectInput(std::weak_ptr<ObjectInputMessageInterface> core);

    /// Passes the confirmations that wait on to the core, in order; later ones pass at once.
    void passConfirmations();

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

private:
    using Request = std::function<tq::TransactionId(ObjectInputMessageInterface&)>;
    /// The core's answer to the request; the given id without a core.
    tq::TransactionId pass(tq::TransactionId id, const Request& request) const;

    const std::weak_ptr<ObjectInputMessageInterface> core_{};
    qev::Mutex mutex_;
    bool confirmationsWait_ QEV_GUARDED_BY(mutex_) = false;
    std::vector<Request> waiting_ QEV_GUARDED_BY(mutex_);
};

}  // namespace qev::testing
