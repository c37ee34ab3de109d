#include "ConditionCheckerModule/testsupport/RecordingConditionMessageInterface.h"

#include "ConditionCheckerModule/testsupport/TraceText.h"
#include "CoreModule/Parameter.h"

namespace qev::testing {

RecordingConditionMessageInterface::RecordingConditionMessageInterface(std::shared_ptr<CallTrace> trace)
    : trace_(std::move(trace)) {}

tq::TransactionId RecordingConditionMessageInterface::validateNotification(tq::TransactionId id,
                                                                           unsigned int notificationId) {
    trace_->add("validateNotification id=" + logText(id) + " " + hexId(notificationId));
    return id;
}

tq::TransactionId RecordingConditionMessageInterface::validateNotification(tq::TransactionId id,
                                                                           unsigned int notificationId,
                                                                           std::vector<Parameter>& parameters) {
    trace_->add("validateNotification id=" + logText(id) + " " + hexId(notificationId) +
                " parameters=" + std::to_string(parameters.size()));
    return id;
}

tq::TransactionId RecordingConditionMessageInterface::invalidateNotification(tq::TransactionId id,
                                                                             unsigned int notificationId) {
    trace_->add("invalidateNotification id=" + logText(id) + " " + hexId(notificationId));
    return id;
}

tq::TransactionId RecordingConditionMessageInterface::updateParameter(tq::TransactionId id, Parameter& parameter) {
    trace_->add("updateParameter id=" + logText(id) + " " + hexId(parameter.notificationId) + "/" +
                std::to_string(parameter.position));
    return id;
}

}  // namespace qev::testing
