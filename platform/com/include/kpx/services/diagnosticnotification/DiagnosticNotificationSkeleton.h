#pragma once

// Skeleton of the offered DiagnosticNotification service: one field, `notifications`, with a
// getter and a change notification and no setter. See ara::com::internal::SkeletonBase for
// offer, withdrawal and the method threads the getter runs on, and SkeletonField for the
// field's value and its threads.

#include <ara/com/internal/SkeletonBase.h>
#include <ara/com/internal/SkeletonField.h>
#include <kpx/services/diagnosticnotification/DiagnosticNotificationDatatypes.h>

namespace kpx::services::diagnosticnotification::skeleton {

class DiagnosticNotificationSkeleton : public ara::com::internal::SkeletonBase {
public:
    static constexpr const char* kServiceName = "DiagnosticNotification";

    DiagnosticNotificationSkeleton(ara::com::InstanceIdentifier instance, ara::com::MethodCallProcessingMode mode);
    ~DiagnosticNotificationSkeleton() override;

    ara::com::internal::SkeletonField<datatypes::DT_notifications> notifications;
};

}  // namespace kpx::services::diagnosticnotification::skeleton
