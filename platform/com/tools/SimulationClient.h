#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace ara::com::simulation {

/// One connection to the simulation channel of a running engine: a command line out, its
/// reply line back; on a connection that follows something, event lines after that.
///
/// Threads: one thread at a time.
class SimulationClient final {
public:
    /// Connects to the channel at `path`; throws std::runtime_error with the reason.
    explicit SimulationClient(const std::string& path);
    ~SimulationClient();
    SimulationClient(const SimulationClient&) = delete;
    SimulationClient& operator=(const SimulationClient&) = delete;

    /// Sends one command (without line break) and returns the next line (without one), its
    /// reply. Throws std::runtime_error when the channel closes or no line comes within
    /// `timeout`.
    std::string request(const std::string& line, std::chrono::milliseconds timeout);

    /// Sends one line as it is (an empty one keeps a quiet connection alive); what comes back is
    /// read with nextLine. A channel that is gone shows at the next nextLine.
    void send(const std::string& line);
    /// The next line that comes (a reply or a later output of a command), without its line
    /// break; none when no line came within `timeout` (negative: wait for good) or `interruptFd`
    /// (if not -1) became readable first. Throws std::runtime_error when the channel closes.
    std::optional<std::string> nextLine(std::chrono::milliseconds timeout, int interruptFd = -1);
    /// Passes every line that comes on until `interruptFd` (if not -1) becomes readable; an empty
    /// line goes out after each `quiet` of this side's silence, however many lines come in, and
    /// keeps the connection open. Throws std::runtime_error when the channel closes.
    void follow(int interruptFd, std::chrono::milliseconds quiet,
                const std::function<void(const std::string& line)>& onLine);

private:
    int fd_ = -1;
    std::string pending_;    // received bytes after the last line taken
    std::string sendError_;  // why the last send failed, for a channel that closed after it
};

}  // namespace ara::com::simulation
