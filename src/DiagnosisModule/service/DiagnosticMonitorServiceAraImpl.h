#pragma once

#include "DiagnosisModule/service/DiagnosticMonitorService.h"
#include "DiagnosisModule/service/OfferedService.h"

#include <ara/diag/DiagnosticMonitorSkeleton.h>

namespace qev::diag {

/// A diagnostic monitor on the platform, offered under its monitor id written in decimal.
class DiagnosticMonitorServiceAraImpl final
    : public OfferedService<DiagnosticMonitorService, ara::diag::skeleton::DiagnosticMonitorSkeleton> {
public:
    explicit DiagnosticMonitorServiceAraImpl(std::uint32_t monitorId);

    QEV_CALLS_OUT_UNDER_LOCK void setDtcStatus(bool faultPresent) override;
    QEV_CALLS_OUT_UNDER_LOCK void setCodingAssembly(bool coded) override;
    QEV_CALLS_OUT_UNDER_LOCK ara::core::Future<void> InitMonitor(ara::diag::InitMonitorReason reason) override;

    /// Failed for a present fault, passed otherwise.
    static ara::diag::MonitorActionType mapDtcStatusToMonitorAction(bool faultPresent);

protected:
    /// Fault absent and coded again; nothing is sent.
    void resetOnReinitialize() override;
};

}  // namespace qev::diag
