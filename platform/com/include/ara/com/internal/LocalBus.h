#pragma once

// The communication stand-in's middleware: an in-process registry of the vehicle services'
// instances, keyed by service name, instance and field name, with their find-service searches
// and two platform threads: the find-service thread that calls search handlers and the event
// thread that calls receive handlers and late request answers. Proxies reach it through their
// handles; a test installs a bus of its own (manual pump or real threads) and drives it.
//
// Threads: every operation from any thread. mutex_ guards the registry and the searches; it is
// taken before a channel's mutex and never held while a handler runs.

#include <ara/com/internal/FieldChannel.h>
#include <ara/com/internal/FindServiceSearch.h>
#include <ara/com/internal/PlatformExecutor.h>
#include <ara/com/types.h>

#include <ThreadSafety/Mutex.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ara::com::internal {

class LocalBus final : public std::enable_shared_from_this<LocalBus> {
public:
    enum class Threading { kManualPump, kPlatformThreads };

    static std::shared_ptr<LocalBus> create(Threading threading);

    /// The bus new searches use: the installed one, or else a process-wide bus with its own
    /// platform threads.
    static std::shared_ptr<LocalBus> current();
    /// Makes a bus the current one (null restores the process-wide bus); returns the one
    /// installed before.
    static std::shared_ptr<LocalBus> install(std::shared_ptr<LocalBus> bus);

    explicit LocalBus(Threading threading);
    ~LocalBus();
    LocalBus(const LocalBus&) = delete;
    LocalBus& operator=(const LocalBus&) = delete;

    // --- discovery ---
    /// Starts a search: the handler is called on the find-service thread with the matching
    /// offered instances, once now (also when there is none) and again at every change.
    FindServiceHandle startFindService(const std::string& service, const InstanceIdentifier& instance,
                                       FindServiceSearch::Handler handler);
    /// Ends a search; after it returns its handler runs no more (see FindServiceSearch::stop).
    void stopFindService(std::uint64_t searchId);
    void offer(const std::string& service, const InstanceIdentifier& instance);
    void withdraw(const std::string& service, const InstanceIdentifier& instance);
    /// The offered instances of a service, in the order they were offered.
    std::vector<InstanceIdentifier> offeredInstances(const std::string& service) const;

    // --- proxies and fields ---
    /// Called when a proxy is built: counts it, or throws the fault set for the service.
    void constructProxy(const std::string& service);
    void failProxyConstruction(const std::string& service, std::exception_ptr error);
    std::size_t proxyConstructions(const std::string& service) const;
    /// The channel of a field of an instance. Throws std::invalid_argument for a service or
    /// field the bus does not know.
    std::shared_ptr<FieldChannel> field(const std::string& service, const InstanceIdentifier& instance,
                                        const std::string& fieldName);

    // --- platform threads ---
    /// Manual pump: runs the platform's queued work on the calling thread until none is left.
    std::size_t pump();
    /// Waits until neither platform thread has work; false at the deadline.
    bool waitIdle(std::chrono::milliseconds deadline);
    /// Stops both platform threads and drops their queued work; later work is dropped too.
    void shutdown();
    /// Exceptions that handlers let out onto a platform thread.
    std::size_t escapedExceptions() const;
    /// Waits until count StopFindService calls wait for a handler call to finish; false at the
    /// deadline.
    bool waitForStopsWaitingForHandler(std::size_t count, std::chrono::milliseconds deadline);

private:
    struct Instance {
        bool offered = false;
        std::map<std::string, std::shared_ptr<FieldChannel>> fields;
    };
    struct Service {
        std::vector<InstanceIdentifier> offered;  // in the order they were offered
        std::map<InstanceIdentifier, Instance> instances;
        std::exception_ptr proxyFault;
        std::size_t proxyConstructions = 0;
    };

    struct Search {
        std::shared_ptr<FindServiceSearch> search;
        std::vector<InstanceIdentifier> announced;  // the list last handed to the handler
    };

    Service& serviceLocked(const std::string& service) QEV_REQUIRES(mutex_);
    Instance& instanceLocked(const std::string& service, Service& entry, const InstanceIdentifier& instance)
        QEV_REQUIRES(mutex_);
    void announceLocked(const std::string& service, const Service& entry) QEV_REQUIRES(mutex_);
    void postDelivery(const std::shared_ptr<FindServiceSearch>& search, std::vector<InstanceIdentifier> instances);
    static std::vector<InstanceIdentifier> matching(const FindServiceSearch& search, const Service& entry);

    const std::shared_ptr<PlatformExecutor> discovery_;
    const std::shared_ptr<PlatformExecutor> events_;
    mutable qev::Mutex mutex_;
    std::map<std::string, Service> services_ QEV_GUARDED_BY(mutex_);
    std::map<std::uint64_t, Search> searches_ QEV_GUARDED_BY(mutex_);
    qev::Mutex stopsMutex_;
    std::condition_variable stopsChanged_;
    std::size_t stopsWaiting_ QEV_GUARDED_BY(stopsMutex_) = 0;
};

}  // namespace ara::com::internal
