#pragma once

#include "ConditionCheckerModule/testsupport/CallTrace.h"
#include "DiagnosisModule/ServiceStatusInterface.h"

#include <memory>

namespace qev::testing {

/// The diagnosis module as the condition checker sees it: records every call in its trace, as
/// "setServiceTimeoutStatus id=<transaction id> (timeout=… serviceId=…)",
/// "setServiceErrorStatus id=42 (status=… serviceId=… methodId=…)",
/// "setServiceImplausibleStatus id=5 serviceId=… methodId=…" and
/// "setClamp15Status id=5 on" (off, absent), and returns the transaction id it was given.
/// Safe from any thread.
class RecordingServiceStatusInterface final : public ServiceStatusInterface {
public:
    explicit RecordingServiceStatusInterface(std::shared_ptr<CallTrace> trace = std::make_shared<CallTrace>());

    tq::TransactionId setServiceTimeoutStatus(tq::TransactionId id, const tq::ServiceTimeoutEvent& event) override;
    tq::TransactionId setServiceImplausibleStatus(tq::TransactionId id,
                                                  const tq::ServiceImplausibleEvent& event) override;
    tq::TransactionId setServiceErrorStatus(tq::TransactionId id, const tq::ServiceErrorEvent& event) override;
    tq::TransactionId setClamp15Status(tq::TransactionId id, std::optional<bool>& state) override;

    CallTrace& trace() const { return *trace_; }

private:
    std::shared_ptr<CallTrace> trace_;
};

}  // namespace qev::testing
