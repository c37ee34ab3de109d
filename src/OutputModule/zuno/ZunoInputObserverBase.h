#pragma once

#include "CoreModule/ConfirmationPromise.h"
#include "OutputModule/MessageTypeOutput.h"

#include <memory>

namespace qev {

class ChannelOutputObject;
class NotificationOutputObject;

/// A display client's accepted request on its way to the core: each operation only queues it
/// on the web-interface output module's queue under a fresh transaction id, the id the core
/// then gets. Safe from any thread (the service's data thread calls it).
class ZunoInputObserverBase {
public:
    virtual ~ZunoInputObserverBase() = default;

    /// CREATE_CHANNEL.
    virtual void createChannel(std::shared_ptr<ChannelOutputObject> channel) = 0;
    /// SET_CHANNEL_IS_ACTIVE, SET_CHANNEL_BUSYPRIO or SET_CHANNEL_IS_ACTIVE_AND_BUSYPRIO.
    virtual void updateChannel(std::shared_ptr<ChannelOutputObject> channel, MessageTypeOutput kind) = 0;
    /// CONFIRM_NOTIFICATION, only when the view's confirmed-by-user flag is set; the promise
    /// (what its client was answered) goes with it to the core.
    virtual void confirmNotification(std::shared_ptr<NotificationOutputObject> notification,
                                     ConfirmationPromise promise) = 0;
};

}  // namespace qev
