#pragma once

#include <chrono>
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

private:
    int fd_ = -1;
    std::string pending_;  // received bytes after the last reply line
};

}  // namespace ara::com::simulation
