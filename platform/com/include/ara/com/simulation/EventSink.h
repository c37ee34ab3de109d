#pragma once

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
    /// Queues the reply line of a command. A connection holds back what its command sends while
    /// the command runs, so that the reply always comes first; a sink without that hold queues
    /// the reply as any line.
    virtual bool reply(std::string line) { return send(std::move(line)); }
};

}  // namespace ara::com::simulation
