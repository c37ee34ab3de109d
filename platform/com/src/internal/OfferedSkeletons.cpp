#include <ara/com/internal/OfferedSkeletons.h>

#include <ara/com/internal/SkeletonBase.h>

#include <iostream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace ara::com::internal {
namespace {

using Key = std::pair<std::string, std::string>;

struct Registry {
    std::mutex mutex;
    std::map<Key, SkeletonBase*> offered;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

Key keyOf(const std::string& serviceName, const InstanceIdentifier& instance) {
    return {serviceName, std::string(instance.ToString())};
}

/// "<service>/<instance>", as the platform's log names a service instance.
std::string nameOf(const SkeletonBase& skeleton) {
    return skeleton.serviceName() + "/" + std::string(skeleton.instance().ToString());
}

}  // namespace

void OfferedSkeletons::add(SkeletonBase& skeleton) {
    auto& r = registry();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto [entry, inserted] = r.offered.emplace(keyOf(skeleton.serviceName(), skeleton.instance()), &skeleton);
        if (!inserted && entry->second != &skeleton) {
            throw std::runtime_error("service instance " + nameOf(skeleton) + " is offered already");
        }
    }
    std::cerr << "ara::com: offered " << nameOf(skeleton) << std::endl;
}

void OfferedSkeletons::remove(const SkeletonBase& skeleton) {
    auto& r = registry();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto entry = r.offered.find(keyOf(skeleton.serviceName(), skeleton.instance()));
        if (entry == r.offered.end() || entry->second != &skeleton) {
            return;
        }
        r.offered.erase(entry);
    }
    std::cerr << "ara::com: withdrew " << nameOf(skeleton) << std::endl;
}

bool OfferedSkeletons::withOffered(const std::string& serviceName, const InstanceIdentifier& instance,
                                   const std::function<void(SkeletonBase&)>& action) {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto entry = r.offered.find(keyOf(serviceName, instance));
    if (entry == r.offered.end()) {
        return false;
    }
    action(*entry->second);
    return true;
}

}  // namespace ara::com::internal
