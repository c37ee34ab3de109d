#include "TriggerNotificationModule/provider/SkeletonDelegate.h"

#include <ara/core/promise.h>

namespace kpx::services::ovq::triggernotification::provider {

namespace datatypes = services::triggernotification::datatypes;
using services::triggernotification::skeleton::MethodOutput;

namespace {

constexpr std::uint16_t kInternalFailure = 500;
constexpr std::uint16_t kSubscriptionRefused = 65535;

void markFailed(std::uint16_t& status) { status = kInternalFailure; }
template <class Answer>
void markFailed(Answer& answer) {
    answer.status = kInternalFailure;
}
void markFailed(datatypes::TriggerNotificationSubscriptionResponse& answer) { answer.status = kSubscriptionRefused; }

template <class Answer>
ara::core::Future<MethodOutput<Answer>> notServed() {
    MethodOutput<Answer> output;
    markFailed(output.answer);
    ara::core::Promise<MethodOutput<Answer>> promise;
    promise.set_value(std::move(output));
    return promise.get_future();
}

}  // namespace

SkeletonDelegate::SkeletonDelegate(ara::com::InstanceIdentifier instance, ara::com::MethodCallProcessingMode mode)
    : TriggerNotificationSkeleton(std::move(instance), mode) {}

SkeletonDelegate::~SkeletonDelegate() { StopOfferService(); }

#define TN_METHOD(name, answer, parameters)                                 \
    auto SkeletonDelegate::name parameters->ara::core::Future<MethodOutput<answer>> { \
        return notServed<answer>();                                         \
    }
#include <kpx/services/triggernotification/TriggerNotificationMethods.def>

}  // namespace kpx::services::ovq::triggernotification::provider
