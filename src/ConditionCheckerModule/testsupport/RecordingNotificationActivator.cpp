/*
 * Implements the switch-on/off checker's activator as a recorder. Each report becomes one line in
 * the shared trace, with notification ids in hex and durations as a count of milliseconds followed
 * by "ms". Nothing else is kept and nothing is returned.
 */
#include "ConditionCheckerModule/testsupport/RecordingNotificationActivator.h"

#include "ConditionCheckerModule/testsupport/TraceText.h"
#include "CoreModule/Parameter.h"

namespace qev::testing {

RecordingNotificationActivator::RecordingNotificationActivator(std::shared_ptr<CallTrace> trace)
    : trace_(std::move(trace)) {}

void RecordingNotificationActivator::validateNotification(unsigned int id) {
    trace_->add("validateNotification " + hexId(id));
}

void RecordingNotificationActivator::validateNotification(unsigned int id, std::vector<Parameter>& parameters) {
    // Only the number of parameters is written, not their content.
    trace_->add("validateNotification " + hexId(id) + " parameters=" + std::to_string(parameters.size()));
}

void RecordingNotificationActivator::invalidateNotification(unsigned int id) {
    trace_->add("invalidateNotification " + hexId(id));
}

void RecordingNotificationActivator::updateParameter(Parameter& parameter) {
    trace_->add("updateParameter " + hexId(parameter.notificationId) + "/" + std::to_string(parameter.position));
}

void RecordingNotificationActivator::startClampTimer(std::chrono::milliseconds duration) {
    trace_->add("startClampTimer " + std::to_string(duration.count()) + "ms");
}

void RecordingNotificationActivator::changedTriggered(unsigned int id, unsigned char index,
                                                      std::chrono::milliseconds validTime) {
    // The index is an unsigned char, but std::to_string promotes it to a number, so index 0 prints
    // "0" and not a control character.
    trace_->add("changedTriggered " + hexId(id) + " " + std::to_string(index) + " " +
                std::to_string(validTime.count()) + "ms");
}

}  // namespace qev::testing
