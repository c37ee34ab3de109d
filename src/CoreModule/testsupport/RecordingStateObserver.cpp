/*
 * A test double for the state observer that turns each callback into one trace line through
 * TraceRecorder's record, in call order. Callbacks that carry a Notification first call learn, so
 * a later callback that names that notification only by uuid, or a withLabels call, prints its
 * "0x" label instead. Channels, elements and notification states are formatted by the shared trace
 * helpers while the callback runs, so each line shows the shared objects as they were at that
 * moment.
 */
#include "CoreModule/testsupport/RecordingStateObserver.h"

#include "CoreModule/testsupport/TraceText.h"

#include "CoreModule/Channel.h"
#include "CoreModule/ChannelType.h"
#include "CoreModule/Notification.h"
#include "CoreModule/Parameter.h"
#include "CoreModule/VehicleStatusNotificationElement.h"

namespace qev::testing {

using trace::shows;
using trace::withElement;

// Delegates to the shared helper so that this double and the core's other recording doubles print
// ids alike; for example id 41050 reads "0xA05A".
std::string RecordingStateObserver::label(unsigned int notificationId) { return trace::label(notificationId); }

std::string RecordingStateObserver::label(const Notification& notification) { return label(notification.getId()); }

void RecordingStateObserver::notificationCreated(std::shared_ptr<Notification> notification,
                                                 std::shared_ptr<VehicleStatusNotificationElement> element) {
    // Learning comes before recording so that a later notificationDeleted for this uuid prints the
    // label rather than the raw uuid.
    learn(*notification);
    record(withElement("notificationCreated " + label(*notification), element));
}

void RecordingStateObserver::notificationDeleted(const std::string& notificationUuid,
                                                 std::shared_ptr<VehicleStatusNotificationElement> element) {
    // notificationLabel falls back to the raw uuid when the notification was never passed to
    // notificationCreated or notificationUpdated.
    record(withElement("notificationDeleted " + notificationLabel(notificationUuid), element));
}

void RecordingStateObserver::notificationUpdated(std::shared_ptr<Notification> notification) {
    // Updates learn too, so a notification first seen through an update still gets its label for
    // later uuid-only callbacks.
    learn(*notification);
    // trace::states reads both states now and appends, for example, " show=2 presentation=2"; a
    // later update of the same shared object does not change this line.
    record("notificationUpdated " + label(*notification) + trace::states(*notification));
}

void RecordingStateObserver::parameterCreated(std::shared_ptr<Parameter> parameter) {
    // Parameters are printed by id and name, and nothing is learned, so parameterDeleted can only
    // print the uuid it is given.
    record("parameterCreated " + parameter->id + " " + parameter->name);
}

void RecordingStateObserver::parameterDeleted(const std::string& parameterUuid) {
    // The uuid is recorded as it arrives; there is no label lookup for parameters.
    record("parameterDeleted " + parameterUuid);
}

void RecordingStateObserver::parameterUpdated(std::shared_ptr<Parameter> parameter) {
    record("parameterUpdated " + parameter->id + " " + parameter->name);
}

void RecordingStateObserver::channelCreated(std::shared_ptr<Channel> channel) {
    record("channelCreated " + channel->getName());
}

// Only the uuid is passed in, so the line cannot show the channel's name.
void RecordingStateObserver::channelDeleted(const std::string& channelUuid) { record("channelDeleted " + channelUuid); }

void RecordingStateObserver::channelUpdated(std::shared_ptr<Channel> channel) {
    // shows appends the channel's active notification label or "none", for example "primary shows
    // 0xA05A".
    record("channelUpdated " + shows(*channel));
}

void RecordingStateObserver::channelTypeCreated(std::shared_ptr<ChannelType> channelType) {
    record("channelTypeCreated " + channelType->getName());
}

void RecordingStateObserver::channelTypeDeleted(std::shared_ptr<ChannelType> channelType) {
    // Unlike the other deletions, this callback passes the object itself, so the name can be
    // printed.
    record("channelTypeDeleted " + channelType->getName());
}

void RecordingStateObserver::activeNotificationChanged(std::vector<std::shared_ptr<Channel>> channels) {
    // An empty vector gives the bare word with no trailing space; otherwise the channels' texts
    // are joined with ", ", for example "activeNotificationChanged primary shows 0xA05A, audio
    // shows none".
    record(channels.empty() ? std::string("activeNotificationChanged")
                            : "activeNotificationChanged " + shows(channels));
}

void RecordingStateObserver::vehicleStatusNotificationElementCreated(
    std::shared_ptr<VehicleStatusNotificationElement> element) {
    // listing dereferences the element's list and prints its size, for example "<name> lists 3".
    record("vehicleStatusNotificationElementCreated " + trace::listing(*element));
}

void RecordingStateObserver::startMinimalShowtimeTimer(unsigned int milliseconds, unsigned int notificationId) {
    // The label comes before the duration, for example 1000 ms for id 0xA05A gives
    // "startMinimalShowtimeTimer 0xA05A 1000 ms"; the shortened and normal timers below use the
    // same layout.
    record("startMinimalShowtimeTimer " + label(notificationId) + " " + std::to_string(milliseconds) + " ms");
}

void RecordingStateObserver::startShortenedShowtimeTimer(unsigned int milliseconds, unsigned int notificationId) {
    record("startShortenedShowtimeTimer " + label(notificationId) + " " + std::to_string(milliseconds) + " ms");
}

void RecordingStateObserver::startNormalShowtimeTimer(unsigned int milliseconds, unsigned int notificationId) {
    record("startNormalShowtimeTimer " + label(notificationId) + " " + std::to_string(milliseconds) + " ms");
}

void RecordingStateObserver::startRetriggerTimer(unsigned int milliseconds, unsigned int notificationId,
                                                 std::uint8_t retriggerRequestId) {
    // The request id is widened to unsigned before formatting so that it prints as a number rather
    // than as a character, for example "request 1".
    record("startRetriggerTimer " + label(notificationId) + " " + std::to_string(milliseconds) + " ms request " +
           std::to_string(static_cast<unsigned>(retriggerRequestId)));
}

void RecordingStateObserver::stopShowtimeTimers(unsigned int notificationId) {
    // One line covers every showtime timer of the notification; it does not say which timers were
    // running.
    record("stopShowtimeTimers " + label(notificationId));
}

void RecordingStateObserver::notifyThatPresentationInitialized(unsigned int notificationId) {
    // Each presentation event below records only its name and the notification label, so tests
    // tell these events apart by their leading word.
    record("notifyThatPresentationInitialized " + label(notificationId));
}

void RecordingStateObserver::notifyThatPresentationStarted(unsigned int notificationId) {
    record("notifyThatPresentationStarted " + label(notificationId));
}

void RecordingStateObserver::notifyThatMinimalPresentationShowtimeReached(unsigned int notificationId) {
    record("notifyThatMinimalPresentationShowtimeReached " + label(notificationId));
}

void RecordingStateObserver::notifyThatShortenedPresentationShowtimeReached(unsigned int notificationId) {
    record("notifyThatShortenedPresentationShowtimeReached " + label(notificationId));
}

void RecordingStateObserver::notifyThatNormalPresentationShowtimeReached(unsigned int notificationId) {
    record("notifyThatNormalPresentationShowtimeReached " + label(notificationId));
}

void RecordingStateObserver::notifyThatNotificationWasConfirmed(unsigned int notificationId) {
    record("notifyThatNotificationWasConfirmed " + label(notificationId));
}

void RecordingStateObserver::notifyThatPresentationFinished(unsigned int notificationId) {
    record("notifyThatPresentationFinished " + label(notificationId));
}

void RecordingStateObserver::notifyThatPresentationPostponed(unsigned int notificationId) {
    record("notifyThatPresentationPostponed " + label(notificationId));
}

void RecordingStateObserver::notifyThatNotificationIsInvalid(unsigned int notificationId) {
    // An invalid notification is reported by id only, so it reads with the same "0x" label as the
    // other events.
    record("notifyThatNotificationIsInvalid " + label(notificationId));
}

}  // namespace qev::testing
