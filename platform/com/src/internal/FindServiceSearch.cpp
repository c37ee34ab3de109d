/*
 * Tracks one FindService request: the service, the instance it looks for, its handler, and whether
 * that handler is running and on which thread. LocalBus posts deliver to its discovery executor.
 * stop marks the search stopped and waits for a running handler, unless it is called from inside
 * that handler.
 */
#include <ara/com/internal/FindServiceSearch.h>

#include <utility>

namespace ara::com::internal {

FindServiceSearch::FindServiceSearch(std::uint64_t id, std::string service, InstanceIdentifier instance,
                                     Handler handler)
    : id_(id), service_(std::move(service)), instance_(std::move(instance)), handler_(std::move(handler)) {}

bool FindServiceSearch::matches(const InstanceIdentifier& instance) const {
    // The instance "*" matches every instance; otherwise the identifiers must be equal.
    return instance_.ToString() == "*" || instance_ == instance;
}

void FindServiceSearch::deliver(const std::shared_ptr<LocalBus>& bus,
                                const std::vector<InstanceIdentifier>& instances) {
    {
        qev::MutexLock lock(mutex_);
        // Once stopped, deliveries still queued do nothing.
        if (stopped_) {
            return;
        }
        running_ = true;
        runner_ = std::this_thread::get_id();
    }
    // Finish's destructor clears the running state and wakes stop even when the handler throws.
    struct Finish {
        FindServiceSearch& search;
        ~Finish() {
            {
                qev::MutexLock lock(search.mutex_);
                search.running_ = false;
                search.runner_ = std::thread::id();
            }
            search.finished_.notify_all();
        }
    } finish{*this};
    handler_(bus, instances);
}

void FindServiceSearch::stop(const std::function<void(bool)>& waiting) {
    qev::MutexLock lock(mutex_);
    stopped_ = true;
    // Returns at once when no handler runs, or when the handler itself calls stop and would
    // otherwise wait for itself.
    if (!running_ || runner_ == std::this_thread::get_id()) {
        return;
    }
    lock.unlock();
    // waiting(true) and waiting(false) run with the mutex released, around the wait for the
    // handler.
    waiting(true);
    lock.lock();
    lock.wait(finished_, [this]() QEV_REQUIRES(mutex_) { return !running_; });
    lock.unlock();
    waiting(false);
}

}  // namespace ara::com::internal
