/*
 * Holds one proxy-side subscription to a field: its subscription state, a bounded queue of
 * received samples and the receive handler, all under one mutex. A FieldChannel enqueues samples
 * and posts notifyReceiveHandler to its event executor, and the proxy drains the queue with
 * takeIncoming. After detach, notifications do nothing.
 */
#include <ara/com/internal/FieldBinding.h>

#include <algorithm>
#include <utility>

namespace ara::com::internal {

SubscriptionState FieldBinding::state() const {
    qev::MutexLock lock(mutex_);
    return state_;
}

void FieldBinding::setState(SubscriptionState state) {
    qev::MutexLock lock(mutex_);
    state_ = state;
}

void FieldBinding::setReceiveHandler(EventReceiveHandler handler) {
    // The shared copy is made before the lock is taken, and a notification in progress keeps its
    // own reference to it.
    auto shared = std::make_shared<const EventReceiveHandler>(std::move(handler));
    qev::MutexLock lock(mutex_);
    handler_ = std::move(shared);
}

void FieldBinding::unsetReceiveHandler() {
    // Declared before the lock, so the replaced handler is destroyed after the lock is released.
    std::shared_ptr<const EventReceiveHandler> old;
    qev::MutexLock lock(mutex_);
    old.swap(handler_);
}

void FieldBinding::setMaxSamples(std::size_t maxSamples) {
    qev::MutexLock lock(mutex_);
    // A limit of zero is raised to one. Shrinking drops the oldest samples: with five queued and a
    // new limit of 3, the two at the front go.
    maxSamples_ = std::max<std::size_t>(maxSamples, 1);
    while (incoming_.size() > maxSamples_) {
        incoming_.pop_front();
    }
}

void FieldBinding::enqueue(Sample sample) {
    qev::MutexLock lock(mutex_);
    incoming_.push_back(std::move(sample));
    // Keeps only the newest maxSamples_ samples. With a limit of 2 and A, B queued, enqueuing C
    // drops A.
    while (incoming_.size() > maxSamples_) {
        incoming_.pop_front();
    }
}

std::vector<FieldBinding::Sample> FieldBinding::takeIncoming() {
    qev::MutexLock lock(mutex_);
    std::vector<Sample> taken(std::make_move_iterator(incoming_.begin()), std::make_move_iterator(incoming_.end()));
    incoming_.clear();
    return taken;
}

void FieldBinding::detach() {
    qev::MutexLock lock(mutex_);
    detached_ = true;
    state_ = SubscriptionState::kNotSubscribed;
}

void FieldBinding::notifyReceiveHandler() {
    std::shared_ptr<const EventReceiveHandler> handler;
    {
        qev::MutexLock lock(mutex_);
        if (detached_) {
            return;
        }
        // The handler is copied under the lock and called after it is released, so the handler may
        // call back into this binding, and a concurrent unset cannot destroy it while it runs.
        handler = handler_;
    }
    // Covers both a handler never set and an empty std::function.
    if (handler && *handler) {
        (*handler)();
    }
}

}  // namespace ara::com::internal
