/*
 * Simulates one field of one service instance: it keeps the current sample, the bindings of
 * attached proxies and the offered state, and moves each binding between not subscribed, pending
 * and subscribed. Publishing copies the sample into every subscribed binding and posts a receive
 * notification on the shared event executor. Get requests are answered, failed, parked or dropped
 * according to the configured GetReply, and test hooks inject subscribe and unsubscribe faults and
 * count calls. Mutating calls take the channel mutex, and binding methods take the binding's own
 * mutex inside it.
 */
#include <ara/com/internal/FieldChannel.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace ara::com::internal {
namespace {

// Used when no Get failure was configured, so a failing request never receives a null
// exception_ptr.
std::exception_ptr defaultGetFailure() {
    return std::make_exception_ptr(std::runtime_error("Get failed"));
}

}  // namespace

FieldChannel::FieldChannel(std::string service, InstanceIdentifier instance, std::string field,
                           std::type_index sampleType, std::shared_ptr<PlatformExecutor> events)
    : service_(std::move(service)),
      instance_(std::move(instance)),
      field_(std::move(field)),
      sampleType_(sampleType),
      events_(std::move(events)) {}

void FieldChannel::attach(const std::shared_ptr<FieldBinding>& binding) {
    qev::MutexLock lock(mutex_);
    bindings_.push_back(binding);
}

void FieldChannel::detach(const std::shared_ptr<FieldBinding>& binding) {
    qev::MutexLock lock(mutex_);
    bindings_.erase(std::remove(bindings_.begin(), bindings_.end(), binding), bindings_.end());
    // After this, any receive notification for this binding still queued on the event executor
    // does nothing.
    binding->detach();
}

void FieldChannel::subscribe(const std::shared_ptr<FieldBinding>& binding, std::size_t maxSamples) {
    qev::MutexLock lock(mutex_);
    // Counted before the fault check, so failed attempts are counted too.
    ++subscribeCalls_;
    if (subscribeFault_) {
        std::rethrow_exception(subscribeFault_);
    }
    // The new limit applies even when the binding is already subscribed or pending; only the state
    // change is skipped for a repeat subscribe.
    binding->setMaxSamples(maxSamples);
    if (binding->state() != SubscriptionState::kNotSubscribed) {
        return;
    }
    // Without an offer, or while subscriptions are held, the binding waits as pending until
    // setOffered(true) or holdSubscriptionsPending(false) promotes it.
    if (!offered_ || holdPending_) {
        binding->setState(SubscriptionState::kSubscriptionPending);
        return;
    }
    binding->setState(SubscriptionState::kSubscribed);
    // A new subscriber receives the current value at once; nothing is delivered if no sample has
    // been published yet.
    if (current_) {
        deliverLocked(binding, current_);
    }
}

void FieldChannel::unsubscribe(const std::shared_ptr<FieldBinding>& binding) {
    qev::MutexLock lock(mutex_);
    ++unsubscribeCalls_;
    if (unsubscribeFault_) {
        std::rethrow_exception(unsubscribeFault_);
    }
    // Sets not subscribed from any state; samples already queued in the binding stay there.
    binding->setState(SubscriptionState::kNotSubscribed);
}

// Configuration and the current value are read under the lock, but the answer or failure runs
// after it is released, so a callback may call back into the channel.
void FieldChannel::requestGet(PendingGet request) {
    GetReply reply;
    Sample value;
    std::exception_ptr failure;
    {
        qev::MutexLock lock(mutex_);
        ++getCalls_;
        reply = getReply_;
        value = current_;
        // The failure is resolved for every reply, but only kFail uses it.
        failure = getFailure_ ? getFailure_ : defaultGetFailure();
        if (reply == GetReply::kNever) {
            // kNever parks the request until answerPendingGets or failPendingGets; kDrop discards
            // it, and its caller never hears back.
            pendingGets_.push_back(std::move(request));
            return;
        }
        if (reply == GetReply::kDrop) {
            return;
        }
    }
    switch (reply) {
        case GetReply::kAnswerAtOnce:
            request.answer(value);
            break;
        case GetReply::kAnswerOnEventThread:
            // The value is captured by copy; in manual-pump mode the answer arrives on the next
            // pump.
            events_->post([request = std::move(request), value] { request.answer(value); });
            break;
        case GetReply::kFail:
            request.fail(failure);
            break;
        // Already handled under the lock; listed so the switch names every enumerator.
        case GetReply::kNever:
        case GetReply::kDrop:
            break;
    }
}

void FieldChannel::setOffered(bool offered) {
    qev::MutexLock lock(mutex_);
    offered_ = offered;
    if (offered_) {
        subscribePendingLocked();
        return;
    }
    // Withdrawing demotes subscribed bindings to pending, so a later offer resubscribes them and
    // sends the current value again.
    for (const auto& binding : bindings_) {
        if (binding->state() == SubscriptionState::kSubscribed) {
            binding->setState(SubscriptionState::kSubscriptionPending);
        }
    }
}

void FieldChannel::publish(Sample sample, std::type_index type) {
    // Checked before locking and before current_ changes, so a rejected sample leaves the stored
    // value untouched.
    if (type != sampleType_) {
        throw std::invalid_argument("sample of another type for " + service_ + "/" + field_);
    }
    qev::MutexLock lock(mutex_);
    current_ = std::move(sample);
    for (const auto& binding : bindings_) {
        if (binding->state() == SubscriptionState::kSubscribed) {
            deliverLocked(binding, current_);
        }
    }
}

// Delivers a null sample without touching current_, so later subscribers still receive the last
// real value.
void FieldChannel::publishNullSample() {
    qev::MutexLock lock(mutex_);
    for (const auto& binding : bindings_) {
        if (binding->state() == SubscriptionState::kSubscribed) {
            deliverLocked(binding, nullptr);
        }
    }
}

// Wakes subscribed handlers without queuing anything, so takeIncoming finds only samples queued
// earlier.
void FieldChannel::signalWithoutSample() {
    qev::MutexLock lock(mutex_);
    for (const auto& binding : bindings_) {
        if (binding->state() == SubscriptionState::kSubscribed) {
            events_->post([binding] { binding->notifyReceiveHandler(); });
        }
    }
}

void FieldChannel::failSubscribe(std::exception_ptr error) {
    qev::MutexLock lock(mutex_);
    subscribeFault_ = std::move(error);
}

void FieldChannel::failUnsubscribe(std::exception_ptr error) {
    qev::MutexLock lock(mutex_);
    unsubscribeFault_ = std::move(error);
}

void FieldChannel::holdSubscriptionsPending(bool hold) {
    qev::MutexLock lock(mutex_);
    holdPending_ = hold;
    // Releasing the hold promotes pending bindings only while the instance is offered.
    if (offered_ && !holdPending_) {
        subscribePendingLocked();
    }
}

void FieldChannel::setGetReply(GetReply reply, std::exception_ptr failure) {
    qev::MutexLock lock(mutex_);
    getReply_ = reply;
    getFailure_ = std::move(failure);
}

// The parked requests are swapped out under the lock and answered outside it with one copy of the
// current value. Requests parked meanwhile wait for the next call. Returns how many were answered.
std::size_t FieldChannel::answerPendingGets() {
    std::vector<PendingGet> waiting;
    Sample value;
    {
        qev::MutexLock lock(mutex_);
        waiting.swap(pendingGets_);
        value = current_;
    }
    for (const auto& request : waiting) {
        request.answer(value);
    }
    return waiting.size();
}

std::size_t FieldChannel::failPendingGets(std::exception_ptr error) {
    std::vector<PendingGet> waiting;
    {
        qev::MutexLock lock(mutex_);
        waiting.swap(pendingGets_);
    }
    // A null error falls back to the default Get failure.
    const auto failure = error ? error : defaultGetFailure();
    for (const auto& request : waiting) {
        request.fail(failure);
    }
    return waiting.size();
}

std::size_t FieldChannel::subscribeCalls() const {
    qev::MutexLock lock(mutex_);
    return subscribeCalls_;
}

std::size_t FieldChannel::unsubscribeCalls() const {
    qev::MutexLock lock(mutex_);
    return unsubscribeCalls_;
}

std::size_t FieldChannel::getCalls() const {
    qev::MutexLock lock(mutex_);
    return getCalls_;
}

std::size_t FieldChannel::pendingGets() const {
    qev::MutexLock lock(mutex_);
    return pendingGets_.size();
}

std::vector<SubscriptionState> FieldChannel::subscriptionStates() const {
    qev::MutexLock lock(mutex_);
    std::vector<SubscriptionState> states;
    states.reserve(bindings_.size());
    for (const auto& binding : bindings_) {
        states.push_back(binding->state());
    }
    return states;
}

// Runs with mutex_ held. The sample reaches the binding's queue at once, but its handler runs
// later on the event executor.
void FieldChannel::deliverLocked(const std::shared_ptr<FieldBinding>& binding, const Sample& sample) {
    binding->enqueue(sample);
    events_->post([binding] { binding->notifyReceiveHandler(); });
}

void FieldChannel::subscribePendingLocked() {
    // While held, pending bindings stay pending even if the instance is offered.
    if (holdPending_) {
        return;
    }
    for (const auto& binding : bindings_) {
        if (binding->state() == SubscriptionState::kSubscriptionPending) {
            binding->setState(SubscriptionState::kSubscribed);
            if (current_) {
                deliverLocked(binding, current_);
            }
        }
    }
}

}  // namespace ara::com::internal
