/*
 * Stands in for the core's input interface: each request is written as one line starting with
 * "[id] " and is then passed to a core held as a weak_ptr, if one is still alive. Each request
 * goes through pass, which gives the core's answer or, when there is no core, the caller's id.
 * Confirmations are an exception: while confirmationsWait_ is set they are queued as stored calls
 * and returned at once, until passConfirmations clears the flag and sends the queue to the core in
 * order. Only the constructor that takes a core sets the flag; a default-built object never holds
 * confirmations back.
 */
#include "CoreModule/testsupport/RecordingObjectInput.h"

#include "CoreModule/Channel.h"
#include "CoreModule/ChannelType.h"

#include <sstream>

namespace qev::testing {

namespace {

// Writes the id as its number, or "INVALID_ID" when it is not valid. Callers pass operation names
// that end in a space, so the arguments can be appended directly.
std::string head(tq::TransactionId id, const char* operation) {
    std::ostringstream out;
    out << "[" << (id.isValid() ? std::to_string(id.getValue()) : std::string("INVALID_ID")) << "] " << operation;
    return out.str();
}

}  // namespace

// Starts with confirmations held back, in place of the member's default of false.
RecordingObjectInput::RecordingObjectInput(std::weak_ptr<ObjectInputMessageInterface> core)
    : core_(std::move(core)), confirmationsWait_(true) {}

void RecordingObjectInput::passConfirmations() {
    // The queue is swapped out while the lock is held, and the core is called only after the lock
    // is released. A core that calls back into this object therefore cannot deadlock, and
    // confirmations that arrive meanwhile see the flag cleared and go through directly.
    std::vector<Request> waiting;
    {
        qev::MutexLock lock(mutex_);
        confirmationsWait_ = false;
        waiting.swap(waiting_);
    }
    for (const auto& request : waiting) {
        // Each stored call uses the id it captured; the default id given here is only what pass
        // returns when the core is gone.
        pass(tq::TransactionId(), request);
    }
}

tq::TransactionId RecordingObjectInput::pass(tq::TransactionId id, const Request& request) const {
    // Nothing is called if the core has expired or was never given; the caller then gets its own
    // id back.
    const auto core = core_.lock();
    return core ? request(*core) : id;
}

tq::TransactionId RecordingObjectInput::createChanneltypes(tq::TransactionId id, std::vector<ChannelType> channelTypes) {
    std::string line = head(id, "createChanneltypes ");
    for (std::size_t i = 0; i < channelTypes.size(); ++i) {
        // Joins the types as name=uuid separated by commas, for example
        // "PrimaryDisplay=u1,Audio=u2". An empty vector leaves the line as just
        // "createChanneltypes ".
        line += (i > 0 ? "," : "") + channelTypes[i].getName() + "=" + channelTypes[i].getUuid();
    }
    record(line);
    // Capturing by reference is enough here because pass runs the call before this function
    // returns.
    return pass(id, [&](ObjectInputMessageInterface& core) { return core.createChanneltypes(id, channelTypes); });
}

tq::TransactionId RecordingObjectInput::createChannel(tq::TransactionId id, std::shared_ptr<Channel> channel) {
    record(head(id, "createChannel ") + channel->getName() + " active=" + (channel->isActive() ? "1" : "0") +
           " busyPrio=" + std::to_string(channel->getBusyPrio()) + " channelType=" + channel->getChannelTypeUuid());
    return pass(id, [&](ObjectInputMessageInterface& core) { return core.createChannel(id, channel); });
}

tq::TransactionId RecordingObjectInput::setChannelIsActive(tq::TransactionId id, const std::string& channelUuid,
                                                           bool active) {
    record(head(id, "setChannelIsActive ") + channelUuid + (active ? " 1" : " 0"));
    return pass(id, [&](ObjectInputMessageInterface& core) { return core.setChannelIsActive(id, channelUuid, active); });
}

tq::TransactionId RecordingObjectInput::setChannelBusyPrio(tq::TransactionId id, const std::string& channelUuid,
                                                           unsigned int busyPrio) {
    record(head(id, "setChannelBusyPrio ") + channelUuid + " " + std::to_string(busyPrio));
    return pass(id,
                [&](ObjectInputMessageInterface& core) { return core.setChannelBusyPrio(id, channelUuid, busyPrio); });
}

tq::TransactionId RecordingObjectInput::setChannelIsActiveAndBusyPrio(tq::TransactionId id,
                                                                      const std::string& channelUuid, bool active,
                                                                      unsigned int busyPrio) {
    record(head(id, "setChannelIsActiveAndBusyPrio ") + channelUuid + (active ? " 1 " : " 0 ") +
           std::to_string(busyPrio));
    return pass(id, [&](ObjectInputMessageInterface& core) {
        return core.setChannelIsActiveAndBusyPrio(id, channelUuid, active, busyPrio);
    });
}

tq::TransactionId RecordingObjectInput::setNotificationConfirmed(tq::TransactionId id,
                                                                 const std::string& notificationUuid,
                                                                 ConfirmationPromise promise) {
    record(head(id, "setNotificationConfirmed ") + notificationUuid +
           (promise == ConfirmationPromise::ACCEPTED_WHILE_WAITING ? " acceptedWhileWaiting" : ""));
    // Captures by value, unlike the other requests, because the call may sit in waiting_ and run
    // after this function has returned, when references to the arguments would no longer be valid.
    Request request = [id, notificationUuid, promise](ObjectInputMessageInterface& core) {
        return core.setNotificationConfirmed(id, notificationUuid, promise);
    };
    {
        qev::MutexLock lock(mutex_);
        // The flag is checked and the request queued under the same lock as passConfirmations, so
        // no confirmation can slip in between its swap and its clearing of the flag. A held
        // confirmation returns the caller's id, because the core has not answered yet.
        if (confirmationsWait_) {
            waiting_.push_back(std::move(request));
            return id;
        }
    }
    // Called outside the lock, as in passConfirmations.
    return pass(id, request);
}

tq::TransactionId RecordingObjectInput::presentationStarted(tq::TransactionId id, unsigned int notificationId,
                                                            std::chrono::steady_clock::time_point startedAt) {
    std::ostringstream out;
    // Upper-case hexadecimal with no padding: 0xA064 gives "0xA064", and 0x1F gives "0x1F".
    out << std::uppercase << std::hex << notificationId;
    record(head(id, "presentationStarted 0x") + out.str());
    return pass(id, [&](ObjectInputMessageInterface& core) {
        return core.presentationStarted(id, notificationId, startedAt);
    });
}

}  // namespace qev::testing
