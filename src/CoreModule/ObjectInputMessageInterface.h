#pragma once

#include "CoreModule/ConfirmationPromise.h"

#include <tq/TransactionId.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace qev {

class Channel;
class ChannelType;

/// Requests of display clients towards the core. Safe from any thread: every operation only
/// queues a message and returns the transaction id under which it was queued.
class ObjectInputMessageInterface {
public:
    virtual ~ObjectInputMessageInterface() = default;
    virtual tq::TransactionId createChanneltypes(tq::TransactionId id, std::vector<ChannelType> channelTypes) = 0;
    /// The channel object itself is taken into the core's state, not a copy.
    virtual tq::TransactionId createChannel(tq::TransactionId id, std::shared_ptr<Channel> channel) = 0;
    virtual tq::TransactionId setChannelIsActive(tq::TransactionId id, const std::string& channelUuid,
                                                 bool active) = 0;
    virtual tq::TransactionId setChannelBusyPrio(tq::TransactionId id, const std::string& channelUuid,
                                                 unsigned int busyPrio) = 0;
    virtual tq::TransactionId setChannelIsActiveAndBusyPrio(tq::TransactionId id, const std::string& channelUuid,
                                                            bool active, unsigned int busyPrio) = 0;
    /// `promise`: what the client was already answered (ConfirmationPromise).
    virtual tq::TransactionId setNotificationConfirmed(tq::TransactionId id, const std::string& notificationUuid,
                                                       ConfirmationPromise promise) = 0;
    virtual tq::TransactionId presentationStarted(tq::TransactionId id, unsigned int notificationId,
                                                  std::chrono::steady_clock::time_point startedAt) = 0;
};

}  // namespace qev
