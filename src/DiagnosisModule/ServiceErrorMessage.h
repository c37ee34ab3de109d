/*
 * Carries one service method's error event through the diagnosis queue as a SERVICE_ERROR message
 * and prints it for the log.
 */
#pragma once

#include "DiagnosisModule/MessageTypeDiagnosis.h"

#include <tq/ServiceEvents.h>

namespace qev::diag {

/// A service method's error status (SERVICE_ERROR).
class ServiceErrorMessage final : public tq::Message<MessageTypeDiagnosis> {
public:
    // The event is copied, so the caller's event may go away once the message is queued.
    explicit ServiceErrorMessage(const tq::ServiceErrorEvent& event)
        : Message(MessageTypeDiagnosis::SERVICE_ERROR), event_(event) {}

    const tq::ServiceErrorEvent& getServiceErrorEvent() const noexcept { return event_; }

    /// "... event=(status=ERROR serviceId=258 methodId=3))".
    void print(tq::log::LogStream& stream) const override {
        printHead(stream);
        stream << " event=" << event_ << ")";
    }

private:
    tq::ServiceErrorEvent event_;
};

}  // namespace qev::diag
