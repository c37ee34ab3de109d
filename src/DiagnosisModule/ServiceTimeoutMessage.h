/*
 * Carries one service's availability event through the diagnosis queue as a SERVICE_TIMEOUT
 * message and prints it for the log.
 */
#pragma once

#include "DiagnosisModule/MessageTypeDiagnosis.h"

#include <tq/ServiceEvents.h>

namespace qev::diag {

/// A change of a service's availability (SERVICE_TIMEOUT).
class ServiceTimeoutMessage final : public tq::Message<MessageTypeDiagnosis> {
public:
    // Keeps its own copy of the event, so it stays valid while the message waits in the queue.
    explicit ServiceTimeoutMessage(const tq::ServiceTimeoutEvent& event)
        : Message(MessageTypeDiagnosis::SERVICE_TIMEOUT), event_(event) {}

    const tq::ServiceTimeoutEvent& getTimeoutEvent() const noexcept { return event_; }

    /// "... event=(timeout=GENERAL_SERVICE_TIMEOUT serviceId=0102))".
    void print(tq::log::LogStream& stream) const override {
        printHead(stream);
        stream << " event=" << event_ << ")";
    }

private:
    tq::ServiceTimeoutEvent event_;
};

}  // namespace qev::diag
