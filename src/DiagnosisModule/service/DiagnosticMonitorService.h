#pragma once

#include <ara/core/future.h>
#include <ara/diag/types.h>
#include <tq/ServiceServer.h>

#include <ThreadSafety/Mutex.h>

#include <cstdint>

namespace qev::diag {

/// A diagnostic monitor: tells the platform's diagnostic event manager whether its fault is
/// present, while the software component is coded.
///
/// Threads: `setDtcStatus` and `setCodingAssembly` on the diagnosis module's thread,
/// `InitMonitor` on the platform's threads; mutex_ guards the two flags and makes each of them
/// one step, including the monitor action it sends (a marked call-out: the platform's event
/// manager takes the action and calls no operation of the monitor back while it does).
class DiagnosticMonitorService : public tq::ServiceServer {
public:
    explicit DiagnosticMonitorService(std::uint32_t monitorId) : monitorId_(monitorId) {}

    std::uint32_t getMonitorId() const noexcept { return monitorId_; }

    /// A changed fault state is sent while coded.
    virtual void setDtcStatus(bool faultPresent) = 0;
    /// A changed coded flag sends the fault state (coded) or passed (not coded) while offered.
    virtual void setCodingAssembly(bool coded) = 0;
    /// Clear: a present fault becomes absent and passed is sent, coded or not.
    virtual ara::core::Future<void> InitMonitor(ara::diag::InitMonitorReason reason) = 0;

protected:
    const std::uint32_t monitorId_;
    qev::Mutex mutex_;
    bool faultPresent_ QEV_GUARDED_BY(mutex_) = false;
    bool coded_ QEV_GUARDED_BY(mutex_) = true;
};

}  // namespace qev::diag
