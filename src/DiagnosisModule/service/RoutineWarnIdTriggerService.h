#pragma once

#include "DiagnosisModule/RoutineWarnIdTriggerData.h"

#include <tq/ServiceServer.h>
#include <tq/TransactionId.h>

#include <cstdint>
#include <functional>

namespace qev::diag {

/// Diagnostic routine 0x0318: hands each started request to its owner through a callback.
/// The callback is set before the routine is offered and not changed while it is.
class RoutineWarnIdTriggerService : public tq::ServiceServer {
public:
    using DataCallback = std::function<tq::TransactionId(RoutineWarnIdTriggerData)>;

    static constexpr std::uint16_t SERVICE_ID = 0x0318;

    std::uint16_t getServiceId() const override { return SERVICE_ID; }

    void setRoutineWarnIdTriggerDataCallback(DataCallback callback) { callback_ = std::move(callback); }
    /// What the callback returns for the data; the invalid id without a callback.
    tq::TransactionId updateRoutineData(RoutineWarnIdTriggerData data) const {
        return callback_ ? callback_(data) : tq::TransactionId{};
    }

private:
    DataCallback callback_;
};

}  // namespace qev::diag
