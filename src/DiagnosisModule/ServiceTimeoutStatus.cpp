/*
 * Keeps the set of missing services, keyed by service id alone, adding a service on a time-out and
 * removing it on any other kind.
 */
#include "DiagnosisModule/ServiceTimeoutStatus.h"

#include <algorithm>

namespace qev::diag {

namespace {
// Room for this many services before the vector reallocates.
constexpr std::size_t RESERVED_RECORDS = 50;
}

ServiceTimeoutStatus::ServiceTimeoutStatus() { records_.reserve(RESERVED_RECORDS); }

bool ServiceTimeoutStatus::setServiceTimeoutStatus(const tq::ServiceTimeoutEvent& event) {
    const bool missing = mapTimeoutToMissingStatus(event.timeout);
    const auto found = std::find_if(records_.begin(), records_.end(), [&](const tq::ServiceTimeoutEvent& record) {
        return record.serviceId == event.serviceId;
    });
    if (found != records_.end()) {
        // A second time-out of the same service, initial or general, keeps the first record and
        // reports no change.
        if (missing) {
            return false;
        }
        records_.erase(found);
        return true;
    }
    // A service that recovers without being in the set changes nothing.
    if (!missing) {
        return false;
    }
    records_.push_back(event);
    return true;
}

bool ServiceTimeoutStatus::clear() {
    const bool held = !records_.empty();
    records_.clear();
    return held;
}

bool ServiceTimeoutStatus::mapTimeoutToMissingStatus(tq::ServiceTimeout kind) {
    return kind == tq::ServiceTimeout::INITIAL_SERVICE_TIMEOUT || kind == tq::ServiceTimeout::GENERAL_SERVICE_TIMEOUT;
}

}  // namespace qev::diag
