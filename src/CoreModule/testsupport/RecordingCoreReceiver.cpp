#include "CoreModule/testsupport/RecordingCoreReceiver.h"

#include "CoreModule/testsupport/TraceText.h"

#include "CoreModule/Channel.h"
#include "CoreModule/ChannelType.h"
#include "CoreModule/Notification.h"
#include "CoreModule/Parameter.h"
#include "CoreModule/VehicleStatusNotificationElement.h"

#include <algorithm>
#include <sstream>

namespace qev::testing {

using trace::label;
using trace::withElement;

tq::TransactionId RecordingCoreReceiver::notificationCreated(tq::TransactionId id,
                                                             std::shared_ptr<Notification> notification,
                                                             std::shared_ptr<VehicleStatusNotificationElement> element) {
    learn(*notification);
    record(id, withElement("out notificationCreated " + label(notification->getId()), element));
    return id;
}

tq::TransactionId RecordingCoreReceiver::notificationUpdated(tq::TransactionId id,
                                                             std::shared_ptr<Notification> notification) {
    learn(*notification);
    record(id, "out notificationUpdated " + label(notification->getId()) + trace::states(*notification));
    return id;
}

tq::TransactionId RecordingCoreReceiver::notificationDeleted(tq::TransactionId id, std::string notificationUuid,
                                                             std::shared_ptr<VehicleStatusNotificationElement> element) {
    record(id, withElement("out notificationDeleted " + notificationLabel(notificationUuid), element));
    return id;
}

tq::TransactionId RecordingCoreReceiver::parameterCreated(tq::TransactionId id,
                                                          const std::shared_ptr<Parameter>& parameter) {
    record(id, "out parameterCreated " + parameter->id + " " + parameter->name + " " +
                   parameter->textValue.value_or(std::string()));
    return id;
}

tq::TransactionId RecordingCoreReceiver::parameterDeleted(tq::TransactionId id, const std::string& parameterUuid) {
    record(id, "out parameterDeleted " + parameterUuid);
    return id;
}

tq::TransactionId RecordingCoreReceiver::parameterUpdated(tq::TransactionId id,
                                                          const std::shared_ptr<Parameter>& parameter) {
    record(id, "out parameterUpdated " + parameter->id + " " + parameter->name + " " +
                   parameter->textValue.value_or(std::string()));
    return id;
}

tq::TransactionId RecordingCoreReceiver::channelCreated(tq::TransactionId id, std::shared_ptr<Channel> channel) {
    record(id, "out channelCreated " + trace::shows(*channel));
    return id;
}

tq::TransactionId RecordingCoreReceiver::channelUpdated(tq::TransactionId id, std::shared_ptr<Channel> channel) {
    record(id, "out channelUpdated " + trace::shows(*channel) + (channel->isActive() ? "" : " (inactive)"));
    return id;
}

tq::TransactionId RecordingCoreReceiver::channelDeleted(tq::TransactionId id, const std::string& channelUuid) {
    record(id, "out channelDeleted " + channelUuid);
    return id;
}

tq::TransactionId RecordingCoreReceiver::channelTypeCreated(tq::TransactionId id,
                                                            std::shared_ptr<ChannelType> channelType) {
    record(id, "out channelTypeCreated " + channelType->getName());
    return id;
}

tq::TransactionId RecordingCoreReceiver::channelTypeDeleted(tq::TransactionId id, const std::string& channelTypeUuid) {
    record(id, "out channelTypeDeleted " + channelTypeUuid);
    return id;
}

tq::TransactionId RecordingCoreReceiver::activeNotificationChanged(tq::TransactionId id,
                                                                   std::vector<std::shared_ptr<Channel>> channels) {
    record(id, "out activeNotificationChanged " + trace::shows(channels));
    return id;
}

tq::TransactionId RecordingCoreReceiver::vehicleStatusNotificationElementCreated(
    tq::TransactionId id, std::shared_ptr<VehicleStatusNotificationElement> element) {
    record(id, "out vehicleStatusNotificationElementCreated " + trace::listing(*element));
    return id;
}

tq::TransactionId RecordingCoreReceiver::provideService(tq::TransactionId id) {
    record(id, "out provideService");
    return id;
}

#define QEV_RECORD_PRESENTATION_STEP(operation)                                                        \
    tq::TransactionId RecordingCoreReceiver::operation(tq::TransactionId id, unsigned int notificationId) { \
        record(id, "trig " #operation " " + label(notificationId));                                    \
        return id;                                                                                     \
    }

QEV_RECORD_PRESENTATION_STEP(presentationInitialized)
QEV_RECORD_PRESENTATION_STEP(presentationStarted)
QEV_RECORD_PRESENTATION_STEP(minimalPresentationShowtimeReached)
QEV_RECORD_PRESENTATION_STEP(shortenedPresentationShowtimeReached)
QEV_RECORD_PRESENTATION_STEP(normalPresentationShowtimeReached)
QEV_RECORD_PRESENTATION_STEP(presentationFinished)
QEV_RECORD_PRESENTATION_STEP(presentationPostponed)
QEV_RECORD_PRESENTATION_STEP(notificationConfirmed)
QEV_RECORD_PRESENTATION_STEP(notificationInvalidated)

#undef QEV_RECORD_PRESENTATION_STEP

void RecordingCoreReceiver::mark(const std::string& line) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
    }
    recorded_.notify_all();
}

void RecordingCoreReceiver::record(tq::TransactionId id, const std::string& text) {
    std::ostringstream line;
    line << "[" << id << "] " << text;
    mark(line.str());
}

std::vector<std::string> RecordingCoreReceiver::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

void RecordingCoreReceiver::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

bool RecordingCoreReceiver::waitForCount(const std::function<bool(const std::string&)>& predicate, std::size_t count,
                                         std::chrono::milliseconds deadline) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return recorded_.wait_for(lock, deadline, [&] {
        return static_cast<std::size_t>(std::count_if(lines_.begin(), lines_.end(), predicate)) >= count;
    });
}

std::string RecordingCoreReceiver::uuidOf(unsigned int notificationId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = uuids_.find(notificationId);
    return found == uuids_.end() ? std::string() : found->second;
}

std::string RecordingCoreReceiver::withLabels(std::string text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [uuid, label] : labels_) {
        for (auto at = text.find(uuid); at != std::string::npos; at = text.find(uuid, at + label.size())) {
            text.replace(at, uuid.size(), label);
        }
    }
    return text;
}

std::string RecordingCoreReceiver::notificationLabel(const std::string& uuid) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = labels_.find(uuid);
    return found == labels_.end() ? uuid : found->second;
}

void RecordingCoreReceiver::learn(const Notification& notification) {
    std::lock_guard<std::mutex> lock(mutex_);
    labels_[notification.getUuid()] = label(notification.getId());
    uuids_[notification.getId()] = notification.getUuid();
}

}  // namespace qev::testing
