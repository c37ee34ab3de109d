#include "CoreModule/testsupport/RecordingObjectInput.h"

#include "CoreModule/Channel.h"
#include "CoreModule/ChannelType.h"

#include <sstream>

namespace qev::testing {

namespace {

std::string head(tq::TransactionId id, const char* operation) {
    std::ostringstream out;
    out << "[" << (id.isValid() ? std::to_string(id.getValue()) : std::string("INVALID_ID")) << "] " << operation;
    return out.str();
}

}  // namespace

tq::TransactionId RecordingObjectInput::createChanneltypes(tq::TransactionId id, std::vector<ChannelType> channelTypes) {
    std::string line = head(id, "createChanneltypes ");
    for (std::size_t i = 0; i < channelTypes.size(); ++i) {
        line += (i > 0 ? "," : "") + channelTypes[i].getName() + "=" + channelTypes[i].getUuid();
    }
    record(line);
    return id;
}

tq::TransactionId RecordingObjectInput::createChannel(tq::TransactionId id, std::shared_ptr<Channel> channel) {
    record(head(id, "createChannel ") + channel->getName() + " active=" + (channel->isActive() ? "1" : "0") +
           " busyPrio=" + std::to_string(channel->getBusyPrio()) + " channelType=" + channel->getChannelTypeUuid());
    return id;
}

tq::TransactionId RecordingObjectInput::setChannelIsActive(tq::TransactionId id, const std::string& channelUuid,
                                                           bool active) {
    record(head(id, "setChannelIsActive ") + channelUuid + (active ? " 1" : " 0"));
    return id;
}

tq::TransactionId RecordingObjectInput::setChannelBusyPrio(tq::TransactionId id, const std::string& channelUuid,
                                                           unsigned int busyPrio) {
    record(head(id, "setChannelBusyPrio ") + channelUuid + " " + std::to_string(busyPrio));
    return id;
}

tq::TransactionId RecordingObjectInput::setChannelIsActiveAndBusyPrio(tq::TransactionId id,
                                                                      const std::string& channelUuid, bool active,
                                                                      unsigned int busyPrio) {
    record(head(id, "setChannelIsActiveAndBusyPrio ") + channelUuid + (active ? " 1 " : " 0 ") +
           std::to_string(busyPrio));
    return id;
}

tq::TransactionId RecordingObjectInput::setNotificationConfirmed(tq::TransactionId id,
                                                                 const std::string& notificationUuid,
                                                                 ConfirmationPromise promise) {
    record(head(id, "setNotificationConfirmed ") + notificationUuid +
           (promise == ConfirmationPromise::ACCEPTED_WHILE_WAITING ? " acceptedWhileWaiting" : ""));
    return id;
}

tq::TransactionId RecordingObjectInput::presentationStarted(tq::TransactionId id, unsigned int notificationId,
                                                            std::chrono::steady_clock::time_point) {
    std::ostringstream out;
    out << std::uppercase << std::hex << notificationId;
    record(head(id, "presentationStarted 0x") + out.str());
    return id;
}

}  // namespace qev::testing
