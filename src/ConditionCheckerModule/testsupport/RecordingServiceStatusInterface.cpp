/*
 * Implements the diagnosis module's status interface as a recorder. Each call adds one line to the
 * shared trace and returns the transaction id it was given. Timeout and error events are written
 * through printed, while the implausible event is written field by field.
 */
#include "ConditionCheckerModule/testsupport/RecordingServiceStatusInterface.h"

#include "ConditionCheckerModule/testsupport/TraceText.h"

namespace qev::testing {

RecordingServiceStatusInterface::RecordingServiceStatusInterface(std::shared_ptr<CallTrace> trace)
    : trace_(std::move(trace)) {}

tq::TransactionId RecordingServiceStatusInterface::setServiceTimeoutStatus(tq::TransactionId id,
                                                                          const tq::ServiceTimeoutEvent& event) {
    trace_->add("setServiceTimeoutStatus id=" + printed(id) + " " + printed(event));
    return id;
}

tq::TransactionId RecordingServiceStatusInterface::setServiceImplausibleStatus(
    tq::TransactionId id, const tq::ServiceImplausibleEvent& event) {
    // serviceId and methodId are written as decimal numbers.
    trace_->add("setServiceImplausibleStatus id=" + printed(id) + " serviceId=" + std::to_string(event.serviceId) +
                " methodId=" + std::to_string(event.methodId));
    return id;
}

tq::TransactionId RecordingServiceStatusInterface::setServiceErrorStatus(tq::TransactionId id,
                                                                        const tq::ServiceErrorEvent& event) {
    trace_->add("setServiceErrorStatus id=" + printed(id) + " " + printed(event));
    return id;
}

tq::TransactionId RecordingServiceStatusInterface::setClamp15Status(tq::TransactionId id, std::optional<bool>& state) {
    // The nested conditional maps the optional to a word: empty gives "absent", true gives "on"
    // and false gives "off".
    trace_->add("setClamp15Status id=" + printed(id) + " " + (!state ? "absent" : *state ? "on" : "off"));
    return id;
}

}  // namespace qev::testing
