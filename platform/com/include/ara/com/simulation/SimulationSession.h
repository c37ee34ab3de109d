#pragma once

// One connection's side of the simulation channel, as a command sees it: the lines it may send
// the peer later (events of what the peer follows), and what the command keeps for as long as
// the connection lasts (a follow's subscription).
//
// Threads: send from any thread (an observer of the engine's services); keep from the
// channel's thread while it carries out a command.

#include <cstddef>
#include <memory>
#include <string>

namespace ara::com::simulation {

class SimulationSession {
public:
    /// Subscriptions one connection may keep.
    static constexpr std::size_t MAX_KEPT = 8;

    virtual ~SimulationSession() = default;

    /// Queues one line (without line break) for the peer; false when the connection has ended
    /// or the peer does not take what it was sent (the channel then ends the connection).
    virtual bool send(const std::string& line) = 0;

    /// Keeps `subscription` until the connection ends, when it is released. Throws CommandError
    /// when the connection keeps MAX_KEPT already.
    virtual void keep(std::shared_ptr<void> subscription) = 0;
};

}  // namespace ara::com::simulation
