#pragma once

#include "ConditionCheckerModule/testsupport/CallTrace.h"
#include "CoreModule/ConditionMessageInterface.h"
#include "CoreModule/Parameter.h"

#include <tq/testing/Recorder.h>

#include <memory>
#include <vector>

namespace qev::testing {

/// The core as the condition checker sees it: records every call in its trace, as
/// "validateNotification id=<transaction id> 0xa000" (with " parameters=<count>" when
/// parameters come along), "invalidateNotification id=5 0xa000" and
/// "updateParameter id=5 0xa013/<position>", and returns the transaction id it was given. The
/// parameters it receives (with switch-ons and as updates) it also keeps, in order of arrival.
/// Safe from any thread.
class RecordingConditionMessageInterface final : public ConditionMessageInterface {
public:
    explicit RecordingConditionMessageInterface(std::shared_ptr<CallTrace> trace = std::make_shared<CallTrace>());

    tq::TransactionId validateNotification(tq::TransactionId id, unsigned int notificationId) override;
    tq::TransactionId validateNotification(tq::TransactionId id, unsigned int notificationId,
                                           std::vector<Parameter>& parameters) override;
    tq::TransactionId invalidateNotification(tq::TransactionId id, unsigned int notificationId) override;
    tq::TransactionId updateParameter(tq::TransactionId id, Parameter& parameter) override;

    CallTrace& trace() const { return *trace_; }
    /// Copies of every parameter received so far.
    std::vector<Parameter> parameters() const;

private:
    std::shared_ptr<CallTrace> trace_;
    tq::testing::Recorder<Parameter> parameters_;
};

}  // namespace qev::testing
