#pragma once

#include <string>

namespace ara::com::simulation {

/// Where the later output of a simulation command goes (an answer that comes after the command
/// returned, the samples of an event it listens to): lines written to the connection that sent
/// the command, after the command's own reply.
///
/// Threads: send from any thread; it only queues the line.
class EventSink {
public:
    virtual ~EventSink() = default;
    /// Queues one line (without its line break); false once the connection is gone or does not
    /// take its lines.
    virtual bool send(std::string line) = 0;
};

}  // namespace ara::com::simulation
