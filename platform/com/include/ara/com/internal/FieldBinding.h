#pragma once

// The platform's side of one proxy field: its subscription state, its receive handler and the
// samples that arrived and were not yet taken into the proxy's cache.
//
// Threads: the proxy's user (state, handler, takeIncoming), the field's channel (state,
// enqueue, detach) and the platform's event thread (notifyReceiveHandler). mutex_ guards every
// member; the receive handler is called without it.

#include <ara/com/types.h>

#include <ThreadSafety/Mutex.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

namespace ara::com::internal {

class FieldBinding final {
public:
    using Sample = std::shared_ptr<const void>;

    SubscriptionState state() const;
    void setState(SubscriptionState state);

    void setReceiveHandler(EventReceiveHandler handler);
    void unsetReceiveHandler();

    /// Room of the proxy's sample cache; the binding keeps at most that many waiting samples.
    void setMaxSamples(std::size_t maxSamples);

    /// A sample for the proxy (may be null); the oldest waiting one goes when there is no room.
    void enqueue(Sample sample);

    /// The waiting samples, oldest first; none wait afterwards.
    std::vector<Sample> takeIncoming();

    /// The proxy field is gone: receive calls that are still queued are dropped. A call that
    /// is running goes on; nobody waits for it.
    void detach();

    /// Platform event thread: calls the receive handler unless the field was detached.
    void notifyReceiveHandler();

private:
    mutable qev::Mutex mutex_;
    SubscriptionState state_ QEV_GUARDED_BY(mutex_) = SubscriptionState::kNotSubscribed;
    std::shared_ptr<const EventReceiveHandler> handler_ QEV_GUARDED_BY(mutex_);
    std::deque<Sample> incoming_ QEV_GUARDED_BY(mutex_);
    std::size_t maxSamples_ QEV_GUARDED_BY(mutex_) = 1;
    bool detached_ QEV_GUARDED_BY(mutex_) = false;
};

}  // namespace ara::com::internal
