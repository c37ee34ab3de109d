/*
 * Keeps, for the whole process, which skeleton is offered under each pair of service name and
 * instance. It also keeps a log of monitor actions, per instance and in overall order. Offers and
 * lookups share a recursive mutex, so the call run by withOffered may itself reach the registry.
 * Monitor actions use their own mutex and a condition that wakes waiters on each new action.
 * Observers, once added, are called after each recorded action.
 */
#include <ara/diag/internal/OfferRegistry.h>

#include "simulation/DiagnosticSimulationCommands.h"

namespace ara::diag::internal {

namespace {

// The simulation channel's commands that play the diagnostic manager and the distribution
// service act on this registry: they come with it into every process that has it.
const bool simulationCommandsRegistered = (registerDiagnosticSimulationCommands(), true);

}  // namespace

OfferRegistry& OfferRegistry::instance() {
    static OfferRegistry registry;
    return registry;
}

void OfferRegistry::offer(SkeletonBase& skeleton) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // A later offer under the same service and instance replaces the earlier skeleton.
    offered_[{skeleton.serviceName(), skeleton.instance()}] = &skeleton;
}

void OfferRegistry::withdraw(SkeletonBase& skeleton) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto found = offered_.find({skeleton.serviceName(), skeleton.instance()});
    // Only the skeleton still registered is removed, so withdrawing a replaced skeleton leaves its
    // successor offered.
    if (found != offered_.end() && found->second == &skeleton) {
        offered_.erase(found);
    }
}

bool OfferRegistry::isOffered(const std::string& service, const std::string& instance) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return offered_.count({service, instance}) != 0;
}

bool OfferRegistry::withOffered(const std::string& service, const std::string& instance,
                                const std::function<void(SkeletonBase&)>& call) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto found = offered_.find({service, instance});
    if (found == offered_.end()) {
        return false;
    }
    // Runs while the lock is held, so another thread cannot withdraw the skeleton during the call.
    call(*found->second);
    return true;
}

void OfferRegistry::recordMonitorAction(const std::string& instance, MonitorActionType action) {
    std::vector<std::shared_ptr<const MonitorActionObserver>> observers;
    {
        qev::MutexLock lock(actionsMutex_);
        actions_[instance].push_back(action);
        allActions_.emplace_back(instance, action);
        // Observers are copied under the lock and called after it is released, so they run without
        // holding actionsMutex_.
        observers = observers_;
    }
    actionsChanged_.notify_all();
    for (const auto& observer : observers) {
        (*observer)(instance, action);
    }
}

void OfferRegistry::addMonitorActionObserver(MonitorActionObserver observer) {
    auto shared = std::make_shared<const MonitorActionObserver>(std::move(observer));
    qev::MutexLock lock(actionsMutex_);
    observers_.push_back(std::move(shared));
}

std::vector<MonitorActionType> OfferRegistry::monitorActions(const std::string& instance) const {
    qev::MutexLock lock(actionsMutex_);
    const auto found = actions_.find(instance);
    return found == actions_.end() ? std::vector<MonitorActionType>{} : found->second;
}

std::vector<std::pair<std::string, MonitorActionType>> OfferRegistry::allMonitorActions() const {
    qev::MutexLock lock(actionsMutex_);
    return allActions_;
}

bool OfferRegistry::waitForMonitorActions(const std::string& instance, std::size_t count,
                                          std::chrono::milliseconds deadline) const {
    qev::MutexLock lock(actionsMutex_);
    // Returns true once the instance has at least count actions, and false if the deadline passes
    // first; with count 2 it returns at the instance's second action.
    return lock.waitFor(actionsChanged_, deadline, [&]() QEV_REQUIRES(actionsMutex_) {
        const auto found = actions_.find(instance);
        return found != actions_.end() && found->second.size() >= count;
    });
}

// Observers are kept; only the recorded actions are forgotten.
void OfferRegistry::clearMonitorActions() {
    qev::MutexLock lock(actionsMutex_);
    actions_.clear();
    allActions_.clear();
}

}  // namespace ara::diag::internal
