#pragma once

// The connections that follow one kind of event (a field's changes, a monitor's actions): each
// connection that still takes lines gets every event line sent from then on. A connection
// follows a kind once however often it asks; it leaves when its sink is gone or refuses a line
// (the connection ended or does not read).
//
// Threads: any thread. mutex_ guards the list only; lines are sent with no lock held.

#include <ara/com/simulation/EventSink.h>

#include <ThreadSafety/Mutex.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace ara::com::simulation {

class Followers final {
public:
    /// The connection of `sink` follows from now on.
    void add(const std::shared_ptr<EventSink>& sink);
    /// Sends the line to every follower.
    void send(const std::string& line);
    /// The followers whose connection has not been seen to end.
    std::size_t size() const;

private:
    void removeGoneLocked() QEV_REQUIRES(mutex_);

    mutable qev::Mutex mutex_;
    std::vector<std::weak_ptr<EventSink>> sinks_ QEV_GUARDED_BY(mutex_);
};

}  // namespace ara::com::simulation
