/*
 * Keeps a process-wide registry of offered skeletons keyed by service name and instance string,
 * under one mutex, and logs each offer and withdrawal. SkeletonBase adds itself when offered and
 * removes itself when it stops offering. withOffered runs an action on a registered skeleton with
 * the lock held, so a concurrent remove waits until the action ends.
 */
#include <ara/com/internal/OfferedSkeletons.h>

#include <ara/com/internal/SkeletonBase.h>

#include "ComLog.h"

#include <ThreadSafety/Mutex.h>

#include <map>
#include <stdexcept>
#include <utility>

namespace ara::com::internal {
namespace {

using Key = std::pair<std::string, std::string>;
using Map = std::map<Key, SkeletonBase*>;

// Holds raw pointers, so a skeleton has to be removed before it is destroyed; SkeletonBase's
// destructor does this through StopOfferService.
struct Registry {
    qev::Mutex mutex;
    Map offered QEV_GUARDED_BY(mutex);
};

Registry& registry() {
    // Function-local static, created on first use.
    static Registry instance;
    return instance;
}

Key keyOf(const std::string& serviceName, const InstanceIdentifier& instance) {
    // The instance is keyed by its string form, so identifiers with equal strings share one key.
    return {serviceName, std::string(instance.ToString())};
}

/// "<service>/<instance>", as the platform's log names a service instance.
std::string nameOf(const SkeletonBase& skeleton) {
    return skeleton.serviceName() + "/" + std::string(skeleton.instance().ToString());
}

void report(const char* what, const SkeletonBase& skeleton) {
    // Logs through the "COM" context, e.g. "offered <service>/<instance>".
    comLog().LogInfo() << what << " " << nameOf(skeleton);
}

/// Runs action on the skeleton that find picks, under the registry's lock; false when none.
template <class Find>
bool runOnFound(Find&& find, const std::function<void(SkeletonBase&)>& action) {
    auto& r = registry();
    qev::MutexLock lock(r.mutex);
    const auto entry = find(r.offered);
    if (entry == r.offered.end()) {
        return false;
    }
    // The action runs with the registry locked; an add or remove from inside it would try to lock
    // the same mutex again.
    action(*entry->second);
    return true;
}

}  // namespace

void OfferedSkeletons::add(SkeletonBase& skeleton) {
    auto& r = registry();
    {
        qev::MutexLock lock(r.mutex);
        auto [entry, inserted] = r.offered.emplace(keyOf(skeleton.serviceName(), skeleton.instance()), &skeleton);
        // Adding the same skeleton again is accepted and logged again.
        if (!inserted && entry->second != &skeleton) {
            throw std::runtime_error("service instance " + nameOf(skeleton) + " is offered already");
        }
    }
    report("offered", skeleton);
}

void OfferedSkeletons::remove(const SkeletonBase& skeleton) {
    auto& r = registry();
    {
        qev::MutexLock lock(r.mutex);
        auto entry = r.offered.find(keyOf(skeleton.serviceName(), skeleton.instance()));
        // Removing a skeleton that is not registered, or whose key belongs to another skeleton,
        // does nothing and logs nothing.
        if (entry == r.offered.end() || entry->second != &skeleton) {
            return;
        }
        r.offered.erase(entry);
    }
    report("withdrew", skeleton);
}

bool OfferedSkeletons::withOffered(const std::string& serviceName, const InstanceIdentifier& instance,
                                   const std::function<void(SkeletonBase&)>& action) {
    return runOnFound([&](Map& offered) { return offered.find(keyOf(serviceName, instance)); }, action);
}

bool OfferedSkeletons::withOffered(const std::string& serviceName, const std::function<void(SkeletonBase&)>& action) {
    return runOnFound(
        [&](Map& offered) {
            // The empty instance string sorts first, so lower_bound finds the service's first
            // instance in key order. A key of another service means there is none.
            auto first = offered.lower_bound({serviceName, std::string()});
            return first != offered.end() && first->first.first == serviceName ? first : offered.end();
        },
        action);
}

}  // namespace ara::com::internal
