#pragma once

// A test's client of an offered service: it reaches the skeleton offered as a service
// instance, calls its methods as a remote client would (the method runs on one of the
// skeleton's method threads; the returned future answers when the method's answer is there)
// and subscribes to its events. Its calls carry the identity of the application it acts for,
// as the platform would have authenticated it (empty: an application the platform does not
// know).
//
// Threads: any thread. Arguments are copied into the call.

#include <ara/com/internal/OfferedSkeletons.h>
#include <ara/com/internal/SkeletonBase.h>
#include <ara/com/internal/SkeletonCall.h>
#include <ara/com/internal/SkeletonEvent.h>
#include <ara/com/internal/SkeletonField.h>
#include <ara/core/future.h>
#include <ara/core/promise.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

namespace ara::com::testing {

template <class Skeleton>
class SkeletonClient final {
public:
    SkeletonClient(std::string serviceName, InstanceIdentifier instance, std::string identity = {})
        : serviceName_(std::move(serviceName)), instance_(std::move(instance)), identity_(std::move(identity)) {}

    bool offered() const {
        return internal::OfferedSkeletons::withOffered(serviceName_, instance_, [](internal::SkeletonBase&) {});
    }

    /// Calls a method of the skeleton. When the instance is not offered the future holds a
    /// std::runtime_error.
    template <class Output, class... Params, class... Args>
    ara::core::Future<Output> call(ara::core::Future<Output> (Skeleton::*method)(Params...), Args&&... args) {
        ara::core::Future<Output> answer;
        const bool reached = internal::OfferedSkeletons::withOffered(
            serviceName_, instance_, [&](internal::SkeletonBase& base) {
                answer = internal::queueCall(dynamic_cast<Skeleton&>(base), method,
                                             std::make_tuple(std::decay_t<Params>(args)...), identity_);
            });
        if (!reached) {
            return notOffered<Output>();
        }
        return answer;
    }

    /// Subscribes to an event or to a field's change notification (a SkeletonEvent or
    /// SkeletonField member); false when the instance is not offered.
    template <class Publisher, class Sample>
    bool subscribe(Publisher Skeleton::*publisher, std::function<void(const Sample&)> observer) {
        return internal::OfferedSkeletons::withOffered(serviceName_, instance_, [&](internal::SkeletonBase& base) {
            (dynamic_cast<Skeleton&>(base).*publisher).addObserver(std::move(observer));
        });
    }

    /// Reads a field through its getter, which runs on a method thread. When the instance is
    /// not offered the future holds a std::runtime_error.
    template <class Sample>
    ara::core::Future<Sample> get(internal::SkeletonField<Sample> Skeleton::*field) {
        ara::core::Future<Sample> answer;
        const bool reached = internal::OfferedSkeletons::withOffered(
            serviceName_, instance_, [&](internal::SkeletonBase& base) {
                const auto* skeleton = &dynamic_cast<Skeleton&>(base);
                answer = base.queueMethodCall<Sample>([skeleton, field] { return (skeleton->*field).Get(); });
            });
        if (!reached) {
            return notOffered<Sample>();
        }
        return answer;
    }

private:
    template <class Output>
    static ara::core::Future<Output> notOffered() {
        ara::core::Promise<Output> refused;
        refused.set_exception(std::make_exception_ptr(std::runtime_error("service instance not offered")));
        return refused.get_future();
    }

    const std::string serviceName_;
    const InstanceIdentifier instance_;
    const std::string identity_;
};

}  // namespace ara::com::testing
