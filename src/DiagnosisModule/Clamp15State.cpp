/*
 * Tracks the clamp-15 status and timestamps the switch to counting as on, using the injected clock
 * so that tests can control the elapsed time.
 */
#include "DiagnosisModule/Clamp15State.h"

#include <utility>

namespace qev::diag {

Clamp15State::Clamp15State(Now now) : now_(std::move(now)) {}

bool Clamp15State::setClamp15Status(std::optional<bool> status) {
    // Only whether the status counts as on matters for the result; for example true then unknown
    // stores the unknown value and returns false, and onSince_ keeps its earlier time.
    const bool wasOn = countsAsOn(status_);
    const bool isOn = countsAsOn(status);
    status_ = status;
    if (wasOn == isOn) {
        return false;
    }
    if (isOn) {
        onSince_ = now_();
    } else {
        onSince_.reset();
    }
    return true;
}

bool Clamp15State::isClamp15ConsideredOnForLongerThan(std::chrono::milliseconds duration) const {
    // An elapsed time equal to `duration` already counts as long enough.
    return onSince_.has_value() && now_() - *onSince_ >= duration;
}

void Clamp15State::reset() {
    status_ = false;
    onSince_.reset();
}

}  // namespace qev::diag
