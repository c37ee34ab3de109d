/*
 * Carries one service method's implausible-values event through the diagnosis queue as a
 * SERVICE_IMPLAUSIBLE message and prints it for the log.
 */
#pragma once

#include "DiagnosisModule/MessageTypeDiagnosis.h"

#include <tq/ServiceEvents.h>

namespace qev::diag {

/// A service method's implausible-values status (SERVICE_IMPLAUSIBLE).
class ServiceImplausibleMessage final : public tq::Message<MessageTypeDiagnosis> {
public:
    // The event is stored by value, so the message outlives the caller's event.
    explicit ServiceImplausibleMessage(const tq::ServiceImplausibleEvent& event)
        : Message(MessageTypeDiagnosis::SERVICE_IMPLAUSIBLE), event_(event) {}

    // The reference stays valid only as long as this message does.
    const tq::ServiceImplausibleEvent& getServiceImplausibleEvent() const noexcept { return event_; }

    /// "... event=(status=IMPLAUSIBLE serviceId=32769 methodId=2))".
    void print(tq::log::LogStream& stream) const override {
        printHead(stream);
        stream << " event=" << event_ << ")";
    }

private:
    tq::ServiceImplausibleEvent event_;
};

}  // namespace qev::diag
