#pragma once

#include "DiagnosisModule/ServiceMethodStatusSet.h"

namespace qev::diag {

/// The service methods that delivered implausible values. Not thread-safe.
class ServiceImplausibleStatus
    : public ServiceMethodStatusSet<tq::ServiceImplausibleEvent, tq::ServiceImplausibleStatus::IMPLAUSIBLE> {
public:
    /// IMPLAUSIBLE adds the method, any other status removes it; true when the set changed.
    bool setServiceImplausibleStatus(const tq::ServiceImplausibleEvent& event) { return set(event); }
    std::uint32_t getImplausibleServiceMethodsCount() const { return count(); }
    static bool isImplausibleActive(tq::ServiceImplausibleStatus status) {
        return status == tq::ServiceImplausibleStatus::IMPLAUSIBLE;
    }
};

}  // namespace qev::diag
