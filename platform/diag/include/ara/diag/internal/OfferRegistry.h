#pragma once

// The stand-in's diagnostic manager side: which diagnostic skeletons are offered, by service
// name and instance, and the monitor actions the monitors sent. Process-wide.
//
// Threads: any thread. mutex_ guards the offers and is held while a call runs in an offered
// skeleton, so that a withdrawal waits for it; actionsMutex_ guards the recorded actions and is
// never held while anything else is locked after it.

#include <ara/diag/internal/SkeletonBase.h>
#include <ara/diag/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ara::diag::internal {

class OfferRegistry final {
public:
    static OfferRegistry& instance();

    void offer(SkeletonBase& skeleton);
    void withdraw(SkeletonBase& skeleton);
    bool isOffered(const std::string& service, const std::string& instance) const;

    /// Runs `call` with the offered skeleton, holding the offer; false when none is offered.
    bool withOffered(const std::string& service, const std::string& instance,
                     const std::function<void(SkeletonBase&)>& call);

    void recordMonitorAction(const std::string& instance, MonitorActionType action);
    std::vector<MonitorActionType> monitorActions(const std::string& instance) const;
    /// Every monitor's actions in the order they were sent, each with its monitor's instance.
    std::vector<std::pair<std::string, MonitorActionType>> allMonitorActions() const;
    bool waitForMonitorActions(const std::string& instance, std::size_t count, std::chrono::milliseconds deadline) const;
    void clearMonitorActions();

private:
    using Key = std::pair<std::string, std::string>;

    mutable std::recursive_mutex mutex_;
    std::map<Key, SkeletonBase*> offered_;
    mutable std::mutex actionsMutex_;
    mutable std::condition_variable actionsChanged_;
    std::map<std::string, std::vector<MonitorActionType>> actions_;
    std::vector<std::pair<std::string, MonitorActionType>> allActions_;
};

}  // namespace ara::diag::internal
