/*
 * Implements the core's switch-on/off interface as a recorder. Each call appends one formatted
 * line to the shared trace and returns the given transaction id unchanged. The calls that carry
 * parameters also copy those parameters into a separate recorder, which parameters() reads back in
 * order of arrival.
 */
#include "ConditionCheckerModule/testsupport/RecordingConditionMessageInterface.h"

#include "ConditionCheckerModule/testsupport/TraceText.h"
#include "CoreModule/Parameter.h"

namespace qev::testing {

RecordingConditionMessageInterface::RecordingConditionMessageInterface(std::shared_ptr<CallTrace> trace)
    : trace_(std::move(trace)) {}

tq::TransactionId RecordingConditionMessageInterface::validateNotification(tq::TransactionId id,
                                                                           unsigned int notificationId) {
    trace_->add("validateNotification id=" + printed(id) + " " + hexId(notificationId));
    return id;
}

tq::TransactionId RecordingConditionMessageInterface::validateNotification(tq::TransactionId id,
                                                                           unsigned int notificationId,
                                                                           std::vector<Parameter>& parameters) {
    // The parameters are stored before the trace line is added, so a test that waits for the line
    // finds them already kept.
    for (const auto& parameter : parameters) {
        parameters_.add(parameter);
    }
    trace_->add("validateNotification id=" + printed(id) + " " + hexId(notificationId) +
                " parameters=" + std::to_string(parameters.size()));
    return id;
}

tq::TransactionId RecordingConditionMessageInterface::invalidateNotification(tq::TransactionId id,
                                                                             unsigned int notificationId) {
    trace_->add("invalidateNotification id=" + printed(id) + " " + hexId(notificationId));
    return id;
}

tq::TransactionId RecordingConditionMessageInterface::updateParameter(tq::TransactionId id, Parameter& parameter) {
    // Same order here: the parameter first, then the line. The line names the parameter by
    // notification id and position, as in 0xa013/2.
    parameters_.add(parameter);
    trace_->add("updateParameter id=" + printed(id) + " " + hexId(parameter.notificationId) + "/" +
                std::to_string(parameter.position));
    return id;
}

std::vector<Parameter> RecordingConditionMessageInterface::parameters() const { return parameters_.items(); }

}  // namespace qev::testing
