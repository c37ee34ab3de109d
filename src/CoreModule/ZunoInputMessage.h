#pragma once

#include "CoreModule/Channel.h"
#include "CoreModule/ConfirmationPromise.h"
#include "CoreModule/MessageTypeCore.h"

#include <tq/Message.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace qev {

/// One request or report from the web-interface side. The constructor chosen sets the
/// type; it fills the fields of that type and leaves the others empty, false or 0. Normal
/// priority; the core's entry points raise some kinds after construction.
class ZunoInputMessage : public tq::Message<MessageTypeCore> {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    /// CREATE_CHANNEL; the channel stays shared with the sender.
    explicit ZunoInputMessage(std::shared_ptr<Channel> channel);
    /// PRESENTATION_OF_ACTIVE_NOTIFICATION_STARTED.
    ZunoInputMessage(std::uint32_t notificationId, TimePoint presentationStarted);
    /// SET_CHANNEL_IS_ACTIVE.
    ZunoInputMessage(const std::string& channelUuid, bool isActive);
    /// SET_CHANNEL_BUSYPRIO.
    ZunoInputMessage(const std::string& channelUuid, std::uint32_t busyPrio);
    /// SET_CHANNEL_IS_ACTIVE_AND_BUSYPRIO.
    ZunoInputMessage(const std::string& channelUuid, bool isActive, std::uint32_t busyPrio);
    /// SET_NOTIFICATION_CONFIRMED, with what its client was already answered.
    explicit ZunoInputMessage(const std::string& notificationUuid,
                              ConfirmationPromise promise = ConfirmationPromise::NONE);
    ~ZunoInputMessage() override = default;

    std::shared_ptr<Channel> getChannel() const { return channel_; }
    const std::string& getChannelUuid() const { return channelUuid_; }
    bool getIsActive() const { return isActive_; }
    std::uint32_t getBusyPrio() const { return busyPrio_; }
    const std::string& getNotificationUuid() const { return notificationUuid_; }
    ConfirmationPromise getConfirmationPromise() const { return promise_; }
    std::uint32_t getNotificationId() const { return notificationId_; }
    TimePoint getPresentationStartedTimePoint() const { return presentationStarted_; }

    /// Head, the fields of its type, ")".
    void print(tq::log::LogStream& stream) const override;

private:
    std::shared_ptr<Channel> channel_;
    std::string channelUuid_;
    bool isActive_ = false;
    std::uint32_t busyPrio_ = 0;
    std::string notificationUuid_;
    ConfirmationPromise promise_ = ConfirmationPromise::NONE;
    std::uint32_t notificationId_ = 0;
    TimePoint presentationStarted_{};
};

}  // namespace qev
