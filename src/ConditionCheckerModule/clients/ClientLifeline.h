#pragma once

#include <ThreadSafety/Mutex.h>

#include <utility>

namespace qev::clients {

/// The way back to a client for callbacks that the client cannot take back once it handed them
/// out (a request's time-out, which cannot be stopped; the continuation of a platform call).
/// The callbacks share the lifeline; the client cuts it first thing in its destructor, which
/// waits for a call in progress, so that a later call finds no client and does nothing.
///
/// Threads: any thread calls; calls run side by side, each under the lifeline's shared lock, so
/// that `cut` waits for them. A call must not cut its own lifeline, and the client is not
/// destroyed while holding a lock that a call's work takes.
template <class Client>
class ClientLifeline final {
public:
    explicit ClientLifeline(Client& client) : client_(&client) {}

    /// Runs work(client) while the client exists; does nothing afterwards.
    /// The work runs under the shared lock on purpose: it takes only the client's own locks,
    /// never this one exclusively.
    template <class Work>
    QEV_CALLS_OUT_UNDER_LOCK void call(Work&& work) {
        qev::ReaderLock lock(mutex_);
        if (client_ != nullptr) {
            std::forward<Work>(work)(*client_);
        }
    }

    void cut() {
        qev::WriterLock lock(mutex_);
        client_ = nullptr;
    }

private:
    qev::SharedMutex mutex_;
    Client* client_ QEV_GUARDED_BY(mutex_);
};

}  // namespace qev::clients
