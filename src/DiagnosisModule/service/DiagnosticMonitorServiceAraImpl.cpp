/*
 * Sends a monitor's fault state to the platform's diagnostic event manager as passed or failed
 * actions. The fault and coded flags change under one mutex. A fault change is sent only while
 * coded, a coding change only while running (sending passed when not coded), and a clear request
 * turns a present fault into passed. Reinitialize restores the defaults without sending.
 */
#include "DiagnosisModule/service/DiagnosticMonitorServiceAraImpl.h"

#include <string>

namespace qev::diag {

using ara::diag::MonitorActionType;

DiagnosticMonitorServiceAraImpl::DiagnosticMonitorServiceAraImpl(std::uint32_t monitorId)
    : OfferedService(std::piecewise_construct, monitorId, std::to_string(monitorId),
                     ara::diag::MethodCallProcessingMode::kEvent) {}

void DiagnosticMonitorServiceAraImpl::setDtcStatus(bool faultPresent) {
    qev::MutexLock lock(mutex_);
    if (faultPresent == faultPresent_) {
        return;
    }
    // The fault is stored even while not coded, so a later coding change sends it.
    faultPresent_ = faultPresent;
    if (coded_) {
        MonitorAction.Send(mapDtcStatusToMonitorAction(faultPresent_));
    }
}

void DiagnosticMonitorServiceAraImpl::setCodingAssembly(bool coded) {
    qev::MutexLock lock(mutex_);
    if (coded == coded_) {
        return;
    }
    coded_ = coded;
    // Outside RUNNING the flag changes without anything being sent.
    if (getStatus() == ServiceLifecycle::RUNNING) {
        MonitorAction.Send(coded_ ? mapDtcStatusToMonitorAction(faultPresent_) : MonitorActionType::kPassed);
    }
}

ara::core::Future<void> DiagnosticMonitorServiceAraImpl::InitMonitor(ara::diag::InitMonitorReason reason) {
    qev::MutexLock lock(mutex_);
    // Other reasons, or an absent fault, send nothing; the future succeeds either way.
    if (reason == ara::diag::InitMonitorReason::kClear && faultPresent_) {
        faultPresent_ = false;
        MonitorAction.Send(MonitorActionType::kPassed);
    }
    return succeeded();
}

MonitorActionType DiagnosticMonitorServiceAraImpl::mapDtcStatusToMonitorAction(bool faultPresent) {
    return faultPresent ? MonitorActionType::kFailed : MonitorActionType::kPassed;
}

void DiagnosticMonitorServiceAraImpl::resetOnReinitialize() {
    qev::MutexLock lock(mutex_);
    faultPresent_ = false;
    coded_ = true;
}

}  // namespace qev::diag
