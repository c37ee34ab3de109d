#include <kpx/services/diagnosticnotification/DiagnosticNotificationSkeleton.h>

namespace kpx::services::diagnosticnotification::skeleton {

DiagnosticNotificationSkeleton::DiagnosticNotificationSkeleton(ara::com::InstanceIdentifier instance,
                                                               ara::com::MethodCallProcessingMode mode)
    : SkeletonBase(kServiceName, std::move(instance), mode), notifications(*this, "notifications") {}

// A get request in flight reads the field: the offer ends before the field goes.
DiagnosticNotificationSkeleton::~DiagnosticNotificationSkeleton() { StopOfferService(); }

}  // namespace kpx::services::diagnosticnotification::skeleton
