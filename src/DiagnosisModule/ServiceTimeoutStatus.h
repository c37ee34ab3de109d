#pragma once

#include <tq/ServiceEvents.h>

#include <cstdint>
#include <vector>

namespace qev::diag {

/// The vehicle services that are missing: one record per service id, as the service's first
/// time-out reported it, in the order the services went missing. Not thread-safe.
class ServiceTimeoutStatus {
public:
    ServiceTimeoutStatus();

    /// A time-out adds the service, any other kind removes it; true when the set changed.
    bool setServiceTimeoutStatus(const tq::ServiceTimeoutEvent& event);
    std::uint32_t getMissingServicesCount() const { return static_cast<std::uint32_t>(records_.size()); }
    /// True when the set held records.
    bool clear();
    const std::vector<tq::ServiceTimeoutEvent>& getRecords() const { return records_; }

    /// True for the initial and the general service time-out.
    static bool mapTimeoutToMissingStatus(tq::ServiceTimeout kind);

private:
    std::vector<tq::ServiceTimeoutEvent> records_;
};

}  // namespace qev::diag
