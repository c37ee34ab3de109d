#pragma once

// The process-wide registry of offered service instances, by service name and instance. A
// skeleton enters it when offered and leaves it before it stops its method threads, so that a
// client that reaches a skeleton through withOffered finds it offered and alive. Each offer
// and withdrawal is an info line of the log context "COM": "offered <service>/<instance>" or
// "withdrew <service>/<instance>", as the platform's own log would show it.
//
// Threads: every operation from any thread; one mutex guards the registry and is held while
// withOffered runs its function (which must only queue work or register an observer).

#include <ara/com/types.h>

#include <functional>
#include <string>

namespace ara::com::internal {

class SkeletonBase;

class OfferedSkeletons final {
public:
    OfferedSkeletons() = delete;

    /// Throws std::runtime_error when another skeleton offers that service instance.
    static void add(SkeletonBase& skeleton);
    static void remove(const SkeletonBase& skeleton);
    /// Runs action on the skeleton offered as that service instance; false when none is.
    static bool withOffered(const std::string& serviceName, const InstanceIdentifier& instance,
                            const std::function<void(SkeletonBase&)>& action);
    /// Runs action on the first offered instance of the service (in instance order); false when
    /// none is offered.
    static bool withOffered(const std::string& serviceName, const std::function<void(SkeletonBase&)>& action);
};

}  // namespace ara::com::internal
