/*
 * Keeps the service's offered instances, searches, field bindings and method calls under mutex_,
 * and queues every search handler, receive notification and call answer on the executor events_,
 * so that none of them runs under the lock. offer and withdraw re-announce the matches to every
 * search and move bindings between pending and subscribed. publish stores the latest value and
 * delivers it to subscribed bindings. call records each request and then either parks its promise
 * (kWait) or has replyLocked answer it. current and install pick the bus that proxies use.
 */
#include <kpx/services/diagnosticdatadistribution/internal/DiagnosticDataDistributionBus.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace kpx::services::diagnosticdatadistribution::internal {

using ara::com::SubscriptionState;
using ara::com::internal::FieldBinding;

namespace {

// installedMutex guards installed for both current and install.
qev::Mutex installedMutex;
std::shared_ptr<DiagnosticDataDistributionBus> installed;

}  // namespace

// Creates a bus lazily on the first call, or after install(nullptr); later calls share that bus
// until install replaces it.
std::shared_ptr<DiagnosticDataDistributionBus> DiagnosticDataDistributionBus::current() {
    qev::MutexLock lock(installedMutex);
    if (!installed) {
        installed = std::make_shared<DiagnosticDataDistributionBus>();
    }
    return installed;
}

std::shared_ptr<DiagnosticDataDistributionBus> DiagnosticDataDistributionBus::install(
    std::shared_ptr<DiagnosticDataDistributionBus> bus) {
    qev::MutexLock lock(installedMutex);
    // Passing null leaves no installed bus, so the next current() creates a new one.
    return std::exchange(installed, std::move(bus));
}

DiagnosticDataDistributionBus::DiagnosticDataDistributionBus() = default;

// events_ is declared before the other members and so would be destroyed after them; shutting it
// down first stops the executor while those members still exist.
DiagnosticDataDistributionBus::~DiagnosticDataDistributionBus() { events_.shutdown(); }

std::vector<ara::com::InstanceIdentifier> DiagnosticDataDistributionBus::matchingLocked(
    const ara::com::InstanceIdentifier& instance) const {
    // "*" matches every offered instance, so with {A, B} offered the result is {A, B}. Any other
    // id yields at most one entry, because offer skips duplicates.
    if (instance.ToString() == "*") {
        return offered_;
    }
    std::vector<ara::com::InstanceIdentifier> found;
    for (const auto& offered : offered_) {
        if (offered == instance) {
            found.push_back(offered);
        }
    }
    return found;
}

std::uint64_t DiagnosticDataDistributionBus::startFindService(const ara::com::InstanceIdentifier& instance,
                                                              FoundHandler handler) {
    qev::MutexLock lock(mutex_);
    // Ids start at 1 and are never reused within one bus.
    const std::uint64_t id = nextSearchId_++;
    searches_.emplace(id, Search{instance, std::move(handler)});
    // The first handler call is queued at once, with an empty list when nothing matches.
    postSearchLocked(id, matchingLocked(instance));
    return id;
}

void DiagnosticDataDistributionBus::stopFindService(std::uint64_t searchId) {
    qev::MutexLock lock(mutex_);
    // An unknown id does nothing. Calls already queued for this search find no entry and return.
    searches_.erase(searchId);
}

void DiagnosticDataDistributionBus::postSearchLocked(std::uint64_t searchId,
                                                     std::vector<ara::com::InstanceIdentifier> found) {
    // The weak pointer keeps queued work from holding the bus alive. The handler is copied out
    // under the lock and called after the lock is released, so it may call back into the bus
    // without deadlock.
    events_.post([weak = weak_from_this(), searchId, found = std::move(found)] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        FoundHandler handler;
        {
            qev::MutexLock lock(self->mutex_);
            const auto search = self->searches_.find(searchId);
            if (search == self->searches_.end()) {
                return;
            }
            handler = search->second.handler;
        }
        handler(found);
    });
}

void DiagnosticDataDistributionBus::announceLocked() {
    // Every search gets its full current match list on every change, even when its own list did
    // not change.
    for (const auto& [id, search] : searches_) {
        postSearchLocked(id, matchingLocked(search.instance));
    }
}

void DiagnosticDataDistributionBus::deliverLocked(const std::shared_ptr<FieldBinding>& binding) {
    // Before the first publish there is nothing to deliver; the binding gets its first value at
    // the next publish.
    if (!current_) {
        return;
    }
    // The sample is enqueued under the lock, and the handler is notified later on the platform
    // thread.
    binding->enqueue(current_);
    events_.post([binding] { binding->notifyReceiveHandler(); });
}

void DiagnosticDataDistributionBus::offer(const ara::com::InstanceIdentifier& instance) {
    qev::MutexLock lock(mutex_);
    // A repeated offer changes nothing and announces nothing.
    if (std::find(offered_.begin(), offered_.end(), instance) != offered_.end()) {
        return;
    }
    offered_.push_back(instance);
    for (const auto& binding : bindings_) {
        if (binding->state() == SubscriptionState::kSubscriptionPending) {
            binding->setState(SubscriptionState::kSubscribed);
            deliverLocked(binding);
        }
    }
    announceLocked();
}

void DiagnosticDataDistributionBus::withdraw(const ara::com::InstanceIdentifier& instance) {
    qev::MutexLock lock(mutex_);
    const auto found = std::find(offered_.begin(), offered_.end(), instance);
    if (found == offered_.end()) {
        return;
    }
    offered_.erase(found);
    // Bindings fall back to pending only when the last instance goes. Withdrawing one of two
    // instances leaves them subscribed.
    if (offered_.empty()) {
        for (const auto& binding : bindings_) {
            if (binding->state() == SubscriptionState::kSubscribed) {
                binding->setState(SubscriptionState::kSubscriptionPending);
            }
        }
    }
    announceLocked();
}

void DiagnosticDataDistributionBus::subscribe(const std::shared_ptr<FieldBinding>& binding, std::size_t maxSamples) {
    qev::MutexLock lock(mutex_);
    binding->setMaxSamples(maxSamples);
    // A repeated subscribe only updates maxSamples; the binding is listed once.
    if (std::find(bindings_.begin(), bindings_.end(), binding) == bindings_.end()) {
        bindings_.push_back(binding);
    }
    if (offered_.empty()) {
        binding->setState(SubscriptionState::kSubscriptionPending);
        return;
    }
    binding->setState(SubscriptionState::kSubscribed);
    deliverLocked(binding);
}

void DiagnosticDataDistributionBus::unsubscribe(const std::shared_ptr<FieldBinding>& binding) {
    qev::MutexLock lock(mutex_);
    binding->setState(SubscriptionState::kNotSubscribed);
    // Unlike detach, this resets the binding's state to kNotSubscribed.
    bindings_.erase(std::remove(bindings_.begin(), bindings_.end(), binding), bindings_.end());
}

void DiagnosticDataDistributionBus::detach(const std::shared_ptr<FieldBinding>& binding) {
    // binding->detach runs before mutex_ is taken, so it never runs under the bus lock.
    binding->detach();
    qev::MutexLock lock(mutex_);
    bindings_.erase(std::remove(bindings_.begin(), bindings_.end(), binding), bindings_.end());
}

void DiagnosticDataDistributionBus::publish(datatypes::DT_dataValuesHash value) {
    qev::MutexLock lock(mutex_);
    // All bindings share this one immutable value, and it is kept so that bindings that become
    // subscribed later receive it.
    current_ = std::make_shared<const datatypes::DT_dataValuesHash>(std::move(value));
    for (const auto& binding : bindings_) {
        if (binding->state() == SubscriptionState::kSubscribed) {
            deliverLocked(binding);
        }
    }
}

ara::core::Future<GetDiagnosticDataValuesOutput> DiagnosticDataDistributionBus::call(std::uint32_t argument,
                                                                                     datatypes::DT_ListOfIds ids) {
    auto promise = std::make_shared<ara::core::Promise<GetDiagnosticDataValuesOutput>>();
    auto future = promise->get_future();
    std::shared_ptr<ara::core::Promise<GetDiagnosticDataValuesOutput>> givenUp;
    {
        qev::MutexLock lock(mutex_);
        // Every call is recorded whatever the reply mode, so calls() only grows.
        calls_.push_back(Call{argument, std::move(ids)});
        if (reply_ == Reply::kWait) {
            pending_.push_back(Pending{std::move(promise)});
            // The 65th waiting call pushes out the oldest. That promise is held in givenUp until
            // the function returns.
            if (pending_.size() > MAX_WAITING) {
                givenUp = std::move(pending_.front().promise);
                pending_.erase(pending_.begin());
            }
        } else {
            replyLocked(std::move(promise));
        }
    }
    // Wakes waitForCalls after the lock is released.
    changed_.notify_all();
    return future;  // a promise given up breaks here, outside the lock
}

void DiagnosticDataDistributionBus::replyLocked(std::shared_ptr<ara::core::Promise<GetDiagnosticDataValuesOutput>> promise) {
    if (reply_ == Reply::kAnswer) {
        // The output is copied at queue time, so a later setReply does not change answers already
        // queued.
        events_.post([promise, output = replyOutput_]() mutable { promise->set_value(std::move(output)); });
    } else {
        events_.post([promise, error = replyError_] { promise->set_exception(error); });
    }
}

void DiagnosticDataDistributionBus::setReply(Reply reply, GetDiagnosticDataValuesOutput output,
                                             std::exception_ptr error) {
    qev::MutexLock lock(mutex_);
    reply_ = reply;
    replyOutput_ = std::move(output);
    // A null error is replaced by a runtime_error "call refused", so kFail always fails with an
    // exception.
    replyError_ = error ? std::move(error) : std::make_exception_ptr(std::runtime_error("call refused"));
    if (reply_ == Reply::kWait) {
        return;
    }
    // Switching to kAnswer or kFail settles every waiting call, oldest first.
    for (auto& waiting : pending_) {
        replyLocked(std::move(waiting.promise));
    }
    pending_.clear();
}

bool DiagnosticDataDistributionBus::answerOldest(GetDiagnosticDataValuesOutput output) {
    qev::MutexLock lock(mutex_);
    if (pending_.empty()) {
        return false;
    }
    // Calls are settled in the order they arrived.
    auto promise = std::move(pending_.front().promise);
    pending_.erase(pending_.begin());
    events_.post([promise, output = std::move(output)]() mutable { promise->set_value(std::move(output)); });
    return true;
}

bool DiagnosticDataDistributionBus::failOldest(std::exception_ptr error) {
    qev::MutexLock lock(mutex_);
    if (pending_.empty()) {
        return false;
    }
    auto promise = std::move(pending_.front().promise);
    pending_.erase(pending_.begin());
    events_.post([promise, error] { promise->set_exception(error); });
    return true;
}

std::vector<DiagnosticDataDistributionBus::Call> DiagnosticDataDistributionBus::calls() const {
    qev::MutexLock lock(mutex_);
    return calls_;
}

std::size_t DiagnosticDataDistributionBus::unansweredCalls() const {
    qev::MutexLock lock(mutex_);
    return pending_.size();
}

bool DiagnosticDataDistributionBus::waitForCalls(std::size_t count, std::chrono::milliseconds deadline) const {
    qev::MutexLock lock(mutex_);
    // Counts every recorded call, answered or not. Only call notifies changed_.
    return lock.waitFor(changed_, deadline, [&]() QEV_REQUIRES(mutex_) { return calls_.size() >= count; });
}

// Waits on the executor only; calls parked under kWait do not count as work.
bool DiagnosticDataDistributionBus::waitIdle(std::chrono::milliseconds deadline) { return events_.waitIdle(deadline); }

}  // namespace kpx::services::diagnosticdatadistribution::internal
