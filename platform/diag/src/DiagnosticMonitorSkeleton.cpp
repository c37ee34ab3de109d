/*
 * Gives the diagnostic monitor skeleton its service name. Each monitor action it sends is recorded
 * in the process-wide offer registry under the skeleton's instance.
 */
#include <ara/diag/DiagnosticMonitorSkeleton.h>
#include <ara/diag/internal/OfferRegistry.h>

#include <utility>

namespace ara::diag::skeleton {

void DiagnosticMonitorSkeleton::MonitorActionEvent::Send(MonitorActionType action) {
    internal::OfferRegistry::instance().recordMonitorAction(owner_.instance(), action);
}

DiagnosticMonitorSkeleton::DiagnosticMonitorSkeleton(std::string instance, MethodCallProcessingMode mode)
    : SkeletonBase(kServiceName, std::move(instance), mode) {}

DiagnosticMonitorSkeleton::~DiagnosticMonitorSkeleton() = default;

}  // namespace ara::diag::skeleton
