#pragma once

// The stand-in's diagnostic manager side: which diagnostic skeletons are offered, by service
// name and instance, and the monitor actions the monitors sent. Process-wide.
//
// Threads: any thread. mutex_ guards the offers and is held while a call runs in an offered
// skeleton, so that a withdrawal waits for it; actionsMutex_ guards the recorded actions and the
// observers and is never held while anything else is locked after it. Observers run on the
// thread that sends the action, with no lock of the registry held (the monitor that sends may
// hold its own), so they must only queue.

#include <ara/diag/internal/SkeletonBase.h>
#include <ara/diag/types.h>

#include <ThreadSafety/Mutex.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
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

    using MonitorActionObserver = std::function<void(const std::string& instance, MonitorActionType action)>;

    void recordMonitorAction(const std::string& instance, MonitorActionType action);
    /// Every later action of every monitor also goes to the observer, which stays for the life
    /// of the process.
    void addMonitorActionObserver(MonitorActionObserver observer);
    std::vector<MonitorActionType> monitorActions(const std::string& instance) const;
    /// Every monitor's actions in the order they were sent, each with its monitor's instance.
    std::vector<std::pair<std::string, MonitorActionType>> allMonitorActions() const;
    bool waitForMonitorActions(const std::string& instance, std::size_t count, std::chrono::milliseconds deadline) const;
    void clearMonitorActions();

private:
    using Key = std::pair<std::string, std::string>;

    // Recursive, so it stays a std::recursive_mutex without annotations: the call that runs
    // under it in an offered skeleton may come back to the registry on the same thread.
    mutable std::recursive_mutex mutex_;
    std::map<Key, SkeletonBase*> offered_;
    mutable qev::Mutex actionsMutex_;
    mutable std::condition_variable actionsChanged_;
    std::map<std::string, std::vector<MonitorActionType>> actions_ QEV_GUARDED_BY(actionsMutex_);
    std::vector<std::pair<std::string, MonitorActionType>> allActions_ QEV_GUARDED_BY(actionsMutex_);
    std::vector<std::shared_ptr<const MonitorActionObserver>> observers_ QEV_GUARDED_BY(actionsMutex_);
};

}  // namespace ara::diag::internal
