#pragma once

#include "DiagnosisModule/RoutineWarnIdTriggerData.h"

#include <tq/ServiceServer.h>

#include <cstdint>
#include <functional>

namespace qev::diag {

/// Diagnostic routine 0x0318: hands each started request to its owner through a callback, with
/// the answer the owner gives once it has taken the request in (on any thread, at once or later;
/// false: refused). The callback is set before the routine is offered and not changed while it is.
class RoutineWarnIdTriggerService : public tq::ServiceServer {
public:
    using Answer = std::function<void(bool accepted)>;
    using DataCallback = std::function<void(RoutineWarnIdTriggerData, Answer)>;

    static constexpr std::uint16_t SERVICE_ID = 0x0318;

    std::uint16_t getServiceId() const override { return SERVICE_ID; }

    void setRoutineWarnIdTriggerDataCallback(DataCallback callback) { callback_ = std::move(callback); }
    /// Hands the data to the callback; without one the answer is false at once.
    void updateRoutineData(RoutineWarnIdTriggerData data, Answer answer) const {
        if (callback_) {
            callback_(data, std::move(answer));
        } else {
            answer(false);
        }
    }

private:
    DataCallback callback_;
};

}  // namespace qev::diag
