#pragma once

#include "DiagnosisModule/MessageTypeDiagnosis.h"

#include <tq/ServiceEvents.h>

namespace qev::diag {

/// A service method's implausible-values status (SERVICE_IMPLAUSIBLE).
class ServiceImplausibleMessage final : public tq::Message<MessageTypeDiagnosis> {
public:
    explicit ServiceImplausibleMessage(const tq::ServiceImplausibleEvent& event)
        : Message(MessageTypeDiagnosis::SERVICE_IMPLAUSIBLE), event_(event) {}

    const tq::ServiceImplausibleEvent& getServiceImplausibleEvent() const noexcept { return event_; }

    /// "... event=(status=IMPLAUSIBLE serviceId=32769 methodId=2))".
    void print(tq::log::LogStream& stream) const override {
        static constexpr const char* names[] = {"INITIAL_NO_INFORMATION", "NO_INFORMATION", "IMPLAUSIBLE",
                                                "NOT_IMPLAUSIBLE"};
        printHead(stream);
        stream << " event=(status=";
        if (const char* name = tq::messageTypeNameFromTable(names, event_.status)) {
            stream << name;
        } else {
            stream << static_cast<unsigned>(event_.status);
        }
        stream << " serviceId=" << event_.serviceId << " methodId=" << event_.methodId << "))";
    }

private:
    tq::ServiceImplausibleEvent event_;
};

}  // namespace qev::diag
