#pragma once

// The implementation of the TriggerNotification skeleton's 45 methods: each turns one client
// call into operations on the provider's element caches and calls on their handlers (the
// provider delegate), and answers with the method's output. What each method does is one row of
// SkeletonDelegateMethods.def. It reaches the provider through a weak reference, locked once
// per call, and owns nothing of it; without the provider every method that needs it answers
// 500 (65535 for a subscription).
//
// The caller's identity, which the platform passes with every call, decides what a caller may
// change: it creates notification elements only of a source granted to it (SourceGrants.h),
// and deletes, sets or undefines only the elements it created; otherwise the answer is 403.
// Each resource holds at most MAX_SUBSCRIPTIONS_PER_RESOURCE subscription records; a
// subscription beyond them is refused with 65535.
//
// Threads: setProvider once, before the service is offered; the methods on the platform's
// method threads, where they wait for the handlers' futures (answered at once, but for a
// notification deletion, which is answered later on the trigger module's thread).

#include "TriggerNotificationModule/provider/TriggerNotificationProvider.h"

#include <kpx/services/triggernotification/TriggerNotificationSkeleton.h>

#include <cstddef>
#include <memory>

namespace kpx::services::ovq::triggernotification::provider {

class SkeletonDelegate final : public services::triggernotification::skeleton::TriggerNotificationSkeleton {
public:
    static constexpr std::size_t MAX_SUBSCRIPTIONS_PER_RESOURCE = 4096;

    SkeletonDelegate(ara::com::InstanceIdentifier instance, ara::com::MethodCallProcessingMode mode);
    ~SkeletonDelegate() override;

    /// Replaces any earlier provider reference.
    void setProvider(std::weak_ptr<TriggerNotificationProvider::Impl> provider) { provider_ = std::move(provider); }
    /// The provider for the duration of one call; null once it is gone.
    std::shared_ptr<TriggerNotificationProvider::Impl> provider() const { return provider_.lock(); }

#define TN_METHOD(name, answer, parameters, arguments) \
    ara::core::Future<services::triggernotification::skeleton::MethodOutput<answer>> name parameters override;
#include <kpx/services/triggernotification/TriggerNotificationMethods.def>

private:
    std::weak_ptr<TriggerNotificationProvider::Impl> provider_;
};

}  // namespace kpx::services::ovq::triggernotification::provider
