#pragma once

// One running find-service search: its handler and whether a call of it is in progress, so
// that stopping the search can wait for that call.
//
// Threads: deliver runs on the platform's find-service thread; stop on the caller's thread.
// mutex_ guards stopped_, running_ and runner_; the handler is called without it.

#include <ara/com/types.h>

#include <ThreadSafety/Mutex.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ara::com::internal {

class FindServiceSearch final {
public:
    using Handler = std::function<void(const std::shared_ptr<LocalBus>&, const std::vector<InstanceIdentifier>&)>;

    FindServiceSearch(std::uint64_t id, std::string service, InstanceIdentifier instance, Handler handler);

    std::uint64_t id() const noexcept { return id_; }
    const std::string& service() const noexcept { return service_; }
    /// Whether an offered instance is one this search looks for.
    bool matches(const InstanceIdentifier& instance) const;

    /// Calls the handler with the list, unless the search was stopped.
    void deliver(const std::shared_ptr<LocalBus>& bus, const std::vector<InstanceIdentifier>& instances);

    /// After it returns the handler runs no more: it waits for a call in progress on another
    /// thread, telling waiting(true) before and waiting(false) after; called from inside the
    /// handler it does not wait.
    void stop(const std::function<void(bool)>& waiting);

private:
    const std::uint64_t id_;
    const std::string service_;
    const InstanceIdentifier instance_;
    const Handler handler_;

    qev::Mutex mutex_;
    std::condition_variable finished_;
    bool stopped_ QEV_GUARDED_BY(mutex_) = false;
    bool running_ QEV_GUARDED_BY(mutex_) = false;
    std::thread::id runner_ QEV_GUARDED_BY(mutex_);
};

}  // namespace ara::com::internal
