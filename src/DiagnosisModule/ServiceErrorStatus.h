#pragma once

#include "DiagnosisModule/ServiceMethodStatusSet.h"

namespace qev::diag {

/// The service methods that reported an error. Not thread-safe.
class ServiceErrorStatus : public ServiceMethodStatusSet<tq::ServiceErrorEvent, tq::ServiceErrorStatus::ERROR> {
public:
    /// ERROR adds the method, any other status removes it; true when the set changed.
    bool setServiceErrorStatus(const tq::ServiceErrorEvent& event) { return set(event); }
    std::uint32_t getErrorServiceMethodsCount() const { return count(); }
    static bool isErrorActive(tq::ServiceErrorStatus status) { return status == tq::ServiceErrorStatus::ERROR; }
};

}  // namespace qev::diag
