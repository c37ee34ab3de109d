#pragma once

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace qev::clients {

/// The way back to a client for callbacks that the client cannot take back once it handed them
/// out (a request's time-out, which cannot be stopped; the continuation of a platform call).
/// The callbacks share the lifeline; the client cuts it first thing in its destructor, which
/// waits for a call in progress, so that a later call finds no client and does nothing.
///
/// Threads: any thread calls; calls run side by side. A call must not cut its own lifeline.
template <class Client>
class ClientLifeline final {
public:
    explicit ClientLifeline(Client& client) : client_(&client) {}

    /// Runs work(client) while the client exists; does nothing afterwards.
    template <class Work>
    void call(Work&& work) {
        std::shared_lock<std::shared_mutex> lock(mutex_);
        if (client_ != nullptr) {
            std::forward<Work>(work)(*client_);
        }
    }

    void cut() {
        std::unique_lock<std::shared_mutex> lock(mutex_);
        client_ = nullptr;
    }

private:
    std::shared_mutex mutex_;
    Client* client_;
};

}  // namespace qev::clients
