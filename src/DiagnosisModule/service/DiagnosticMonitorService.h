#pragma once

#include <ara/core/future.h>
#include <ara/diag/types.h>
#include <tq/ServiceServer.h>

#include <cstdint>
#include <mutex>

namespace qev::diag {

/// A diagnostic monitor: tells the platform's diagnostic event manager whether its fault is
/// present, while the software component is coded.
///
/// Threads: `setDtcStatus` and `setCodingAssembly` on the diagnosis module's thread,
/// `InitMonitor` on the platform's threads; mutex_ makes each of them one step, including the
/// monitor action it sends.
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
    bool faultPresent_ = false;
    bool coded_ = true;
    std::mutex mutex_;
};

}  // namespace qev::diag
