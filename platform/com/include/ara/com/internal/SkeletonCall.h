#pragma once

// One call of a method of an offered skeleton, as a client's call arrives: the arguments are
// copied into the call, which runs on one of the skeleton's method threads with the caller's
// identity (see SkeletonBase).

#include <ara/com/internal/SkeletonBase.h>
#include <ara/core/future.h>

#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace ara::com::internal {

template <class Skeleton, class Output, class... Params>
ara::core::Future<Output> queueCall(Skeleton& skeleton, ara::core::Future<Output> (Skeleton::*method)(Params...),
                                    std::tuple<std::decay_t<Params>...> arguments, std::string caller) {
    std::function<ara::core::Future<Output>()> invoke = [target = &skeleton, method,
                                                          arguments = std::move(arguments)]() {
        return std::apply([&](const auto&... a) { return (target->*method)(a...); }, arguments);
    };
    return skeleton.template queueMethodCall<Output>(std::move(invoke), std::move(caller));
}

}  // namespace ara::com::internal
