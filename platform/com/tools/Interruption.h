#pragma once

// While an Interruption lives, SIGINT and SIGTERM make its descriptor readable instead of ending
// qev-sim, so that a command that follows something ends in order (a subscription is taken back).
//
// Threads: one at a time in a process; the signal handler only writes to the pipe.

#include <array>
#include <csignal>

namespace ara::com::simulation {

class Interruption final {
public:
    /// Throws std::runtime_error when the pipe cannot be made.
    Interruption();
    ~Interruption();
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    int fd() const { return fds_[0]; }

private:
    std::array<int, 2> fds_{};
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
};

}  // namespace ara::com::simulation
