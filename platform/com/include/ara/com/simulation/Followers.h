#pragma once

// The connections that follow one kind of event (a field's changes, a monitor's actions): each
// live one gets every event line sent while it lasts. A follower leaves when the handle that
// `add` returned is released, which its connection does when it ends.
//
// Threads: any thread. mutex_ guards the list only; lines are sent with no lock held, so a
// connection that ends during a send (and releases its handle) cannot deadlock.

#include <ara/com/simulation/SimulationSession.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace ara::com::simulation {

class Followers final : public std::enable_shared_from_this<Followers> {
public:
    /// Adds a follower; it leaves when the returned handle is released.
    std::shared_ptr<void> add(const std::shared_ptr<SimulationSession>& session);
    /// Sends the line to every follower whose connection still lasts.
    void send(const std::string& line);
    std::size_t size() const;

private:
    void remove(std::uint64_t id);

    mutable std::mutex mutex_;
    std::uint64_t nextId_ = 0;
    std::map<std::uint64_t, std::weak_ptr<SimulationSession>> sessions_;
};

}  // namespace ara::com::simulation
