#pragma once

#include <tq/ServiceEvents.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qev::diag {

/// The service methods whose status is active (error or implausible): one record per pair of
/// service id and method id, in the order of their arrival. E is the framework's status event;
/// ACTIVE the one status value that adds a record, every other value removes it. Not
/// thread-safe.
template <typename E, auto ACTIVE>
class ServiceMethodStatusSet {
public:
    /// True when the set changed.
    bool set(const E& event) {
        const bool active = event.status == ACTIVE;
        const auto found = std::find_if(records_.begin(), records_.end(), [&](const E& record) {
            return record.serviceId == event.serviceId && record.methodId == event.methodId;
        });
        if (found != records_.end()) {
            if (active) {
                return false;
            }
            records_.erase(found);
            return true;
        }
        if (!active) {
            return false;
        }
        records_.push_back(event);
        return true;
    }

    std::uint32_t count() const { return static_cast<std::uint32_t>(records_.size()); }

    /// True when the set held records.
    bool clear() {
        const bool held = !records_.empty();
        records_.clear();
        return held;
    }

    const std::vector<E>& getRecords() const { return records_; }

private:
    std::vector<E> records_;
};

}  // namespace qev::diag
