/*
 * Records every call the core makes on its output and trigger-result interfaces as one text line
 * and returns the given transaction id unchanged. Each callback turns its arguments into text at
 * the moment of the call, and recordCall adds the "[id] " prefix before passing the line to
 * TraceRecorder::record. Output callbacks start with "out"; trigger results are generated by a
 * macro and start with "trig". The created and updated notification callbacks call learn first, so
 * that a later deletion, which carries only a uuid, can be shown with the notification's id
 * through notificationLabel.
 */
#include "CoreModule/testsupport/RecordingCoreReceiver.h"

#include "CoreModule/testsupport/TraceText.h"

#include "CoreModule/Channel.h"
#include "CoreModule/ChannelType.h"
#include "CoreModule/Notification.h"
#include "CoreModule/Parameter.h"
#include "CoreModule/VehicleStatusNotificationElement.h"

#include <sstream>

namespace qev::testing {

using trace::label;
using trace::withElement;

tq::TransactionId RecordingCoreReceiver::notificationCreated(
    tq::TransactionId id, std::shared_ptr<Notification> notification,
    std::shared_ptr<VehicleStatusNotificationElement> element) {
    // Registers the notification with the recorder, so that a later notificationDeleted for its
    // uuid can be shown by id rather than by uuid.
    learn(*notification);
    // withElement adds text for the vehicle-status element passed with the notification, as in
    // "0xA064 vehicleStatusElement".
    recordCall(id, withElement("out notificationCreated " + label(notification->getId()), element));
    return id;
}

tq::TransactionId RecordingCoreReceiver::notificationUpdated(tq::TransactionId id,
                                                             std::shared_ptr<Notification> notification) {
    // Called on every update as well, so that a notification first reported here can also be
    // labelled when it is deleted.
    learn(*notification);
    // trace::states adds the notification's current state values, for example " show=1
    // presentation=1".
    recordCall(id, "out notificationUpdated " + label(notification->getId()) + trace::states(*notification));
    return id;
}

tq::TransactionId RecordingCoreReceiver::notificationDeleted(
    tq::TransactionId id, std::string notificationUuid, std::shared_ptr<VehicleStatusNotificationElement> element) {
    // Only the uuid is passed, so the label depends on what learn has stored for that
    // notification.
    recordCall(id, withElement("out notificationDeleted " + notificationLabel(notificationUuid), element));
    return id;
}

tq::TransactionId RecordingCoreReceiver::parameterCreated(tq::TransactionId id,
                                                          const std::shared_ptr<Parameter>& parameter) {
    // A parameter with no text value is recorded as an empty string, so the line then ends in a
    // trailing space after the name.
    recordCall(id, "out parameterCreated " + parameter->id + " " + parameter->name + " " +
                       parameter->textValue.value_or(std::string()));
    return id;
}

tq::TransactionId RecordingCoreReceiver::parameterDeleted(tq::TransactionId id, const std::string& parameterUuid) {
    recordCall(id, "out parameterDeleted " + parameterUuid);
    return id;
}

tq::TransactionId RecordingCoreReceiver::parameterUpdated(tq::TransactionId id,
                                                          const std::shared_ptr<Parameter>& parameter) {
    recordCall(id, "out parameterUpdated " + parameter->id + " " + parameter->name + " " +
                       parameter->textValue.value_or(std::string()));
    return id;
}

tq::TransactionId RecordingCoreReceiver::channelCreated(tq::TransactionId id, std::shared_ptr<Channel> channel) {
    recordCall(id, "out channelCreated " + trace::shows(*channel));
    return id;
}

tq::TransactionId RecordingCoreReceiver::channelUpdated(tq::TransactionId id, std::shared_ptr<Channel> channel) {
    // The " (inactive)" suffix appears only for inactive channels; active ones get nothing extra.
    recordCall(id, "out channelUpdated " + trace::shows(*channel) + (channel->isActive() ? "" : " (inactive)"));
    return id;
}

tq::TransactionId RecordingCoreReceiver::channelDeleted(tq::TransactionId id, const std::string& channelUuid) {
    recordCall(id, "out channelDeleted " + channelUuid);
    return id;
}

tq::TransactionId RecordingCoreReceiver::channelTypeCreated(tq::TransactionId id,
                                                            std::shared_ptr<ChannelType> channelType) {
    recordCall(id, "out channelTypeCreated " + channelType->getName());
    return id;
}

tq::TransactionId RecordingCoreReceiver::channelTypeDeleted(tq::TransactionId id, const std::string& channelTypeUuid) {
    recordCall(id, "out channelTypeDeleted " + channelTypeUuid);
    return id;
}

tq::TransactionId RecordingCoreReceiver::activeNotificationChanged(tq::TransactionId id,
                                                                   std::vector<std::shared_ptr<Channel>> channels) {
    // The whole set of channels goes on one line, for example "primary shows 0xA064, audio shows
    // none".
    recordCall(id, "out activeNotificationChanged " + trace::shows(channels));
    return id;
}

tq::TransactionId RecordingCoreReceiver::vehicleStatusNotificationElementCreated(
    tq::TransactionId id, std::shared_ptr<VehicleStatusNotificationElement> element) {
    recordCall(id, "out vehicleStatusNotificationElementCreated " + trace::listing(*element));
    return id;
}

tq::TransactionId RecordingCoreReceiver::provideService(tq::TransactionId id) {
    recordCall(id, "out provideService");
    return id;
}

// Defines each trigger-result method with the same body. #operation turns the method name into
// text, so presentationStarted for 0xA064 records "trig presentationStarted 0xA064".
#define QEV_RECORD_PRESENTATION_STEP(operation)                                                             \
    tq::TransactionId RecordingCoreReceiver::operation(tq::TransactionId id, unsigned int notificationId) { \
        recordCall(id, "trig " #operation " " + label(notificationId));                                     \
        return id;                                                                                          \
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

void RecordingCoreReceiver::recordCall(tq::TransactionId id, const std::string& text) {
    // The id is written with TransactionId's stream operator, so its format, including how an
    // invalid id appears, comes from that operator.
    std::ostringstream line;
    line << "[" << id << "] " << text;
    // The lock and the ordering of lines are handled by TraceRecorder::record.
    record(line.str());
}

}  // namespace qev::testing
