#pragma once

// The implementation of the TriggerNotification skeleton's methods. It reaches the provider's
// caches through a weak reference, locked once per call, and owns nothing of the provider.
// The methods are not served yet: each answers the failure form of its answer (status 500,
// 65535 for a subscription) until the service methods are built on the provider layer.
//
// Threads: setProvider once, before the service is offered; the methods on the platform's
// method threads.

#include "TriggerNotificationModule/provider/TriggerNotificationProvider.h"

#include <kpx/services/triggernotification/TriggerNotificationSkeleton.h>

#include <memory>

namespace kpx::services::ovq::triggernotification::provider {

class SkeletonDelegate final : public services::triggernotification::skeleton::TriggerNotificationSkeleton {
public:
    SkeletonDelegate(ara::com::InstanceIdentifier instance, ara::com::MethodCallProcessingMode mode);
    ~SkeletonDelegate() override;

    /// Replaces any earlier provider reference.
    void setProvider(std::weak_ptr<TriggerNotificationProvider::Impl> provider) { provider_ = std::move(provider); }
    /// The provider for the duration of one call; null once it is gone.
    std::shared_ptr<TriggerNotificationProvider::Impl> provider() const { return provider_.lock(); }

#define TN_METHOD(name, answer, parameters) \
    ara::core::Future<services::triggernotification::skeleton::MethodOutput<answer>> name parameters override;
#include <kpx/services/triggernotification/TriggerNotificationMethods.def>

private:
    std::weak_ptr<TriggerNotificationProvider::Impl> provider_;
};

}  // namespace kpx::services::ovq::triggernotification::provider
