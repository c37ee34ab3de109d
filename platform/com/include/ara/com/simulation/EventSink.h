#pragma once

#include <cstdint>
#include <string>

namespace ara::com::simulation {

/// Where the later output of a simulation command goes (an answer that comes after the command
/// returned, the lines of what it follows): lines written to the connection that sent the
/// command, after the command's own reply.
///
/// Threads: send and reply from any thread; they only queue the line.
class EventSink {
public:
    virtual ~EventSink() = default;
    /// Queues one line (without its line break); false once the connection is gone or does not
    /// take its lines.
    virtual bool send(std::string line) = 0;
    /// The number of the command that runs now on the sink's connection, asked on the thread
    /// that runs it; its reply gives it back, so that a reply is never taken for another
    /// command's. 0 for a sink that does not tell its commands apart.
    virtual std::uint64_t runningCommand() const { return 0; }
    /// Queues the reply line of the command numbered `command`. A connection holds back what its
    /// command sends while the command runs, so that the reply always comes first, and knows by
    /// the number which command's reply came; a sink without that hold queues the reply as any
    /// line.
    virtual bool reply(std::string line, std::uint64_t /*command*/) { return send(std::move(line)); }
};

}  // namespace ara::com::simulation
