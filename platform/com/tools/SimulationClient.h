#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace ara::com::simulation {

/// One connection to the simulation channel of a running engine: a command line out, its
/// reply line back.
///
/// Threads: one thread at a time.
class SimulationClient final {
public:
    /// Connects to the channel at `path`; throws std::runtime_error with the reason.
    explicit SimulationClient(const std::string& path);
    ~SimulationClient();
    SimulationClient(const SimulationClient&) = delete;
    SimulationClient& operator=(const SimulationClient&) = delete;

    /// Sends one command (without line break) and returns its reply line (without one).
    /// Throws std::runtime_error when the channel closes or no reply comes within `timeout`.
    std::string request(const std::string& line, std::chrono::milliseconds timeout);

    /// Sends one command (without line break); what comes back is read with nextLine. Throws
    /// std::runtime_error when it cannot be sent.
    void send(const std::string& line);
    /// The next line that comes (a reply or a later output of a command), without its line
    /// break; none when `interruptFd` (if not -1) became readable first. A negative timeout
    /// waits for good. Throws std::runtime_error when the channel closes or the time runs out.
    std::optional<std::string> nextLine(std::chrono::milliseconds timeout, int interruptFd = -1);

private:
    /// The error of a failed send, or empty.
    std::string trySend(const std::string& line);
    std::optional<std::string> waitForLine(std::chrono::milliseconds timeout, int interruptFd,
                                           const std::string& sendError);

    int fd_ = -1;
    std::string pending_;  // received bytes after the last reply line
};

}  // namespace ara::com::simulation
