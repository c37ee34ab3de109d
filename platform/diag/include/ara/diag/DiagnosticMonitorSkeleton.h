#pragma once

// Stand-in of the platform's diagnostic-monitor service skeleton: one monitor instance, named
// by its monitor id, with the event MonitorAction towards the diagnostic event manager and the
// method InitMonitor that the manager calls.

#include <ara/core/future.h>
#include <ara/diag/internal/SkeletonBase.h>
#include <ara/diag/types.h>

#include <string>

namespace ara::diag::skeleton {

class DiagnosticMonitorSkeleton : public internal::SkeletonBase {
public:
    static constexpr const char* kServiceName = "DiagnosticMonitor";

    /// The event of the monitor's reports. Sending does not depend on the offer.
    class MonitorActionEvent final {
    public:
        explicit MonitorActionEvent(const DiagnosticMonitorSkeleton& owner) : owner_(owner) {}
        void Send(MonitorActionType action);

    private:
        const DiagnosticMonitorSkeleton& owner_;
    };

    DiagnosticMonitorSkeleton(std::string instance, MethodCallProcessingMode mode);
    ~DiagnosticMonitorSkeleton() override;

    /// Called by the diagnostic event manager while the monitor is offered.
    virtual ara::core::Future<void> InitMonitor(InitMonitorReason reason) = 0;

    MonitorActionEvent MonitorAction{*this};
};

}  // namespace ara::diag::skeleton
