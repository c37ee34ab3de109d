#pragma once

#include <atomic>

namespace ara::com::simulation {

/// Wakes the simulation channel's thread from its poll: to end it, or to write the output that
/// other threads queued. Owned jointly by the channel and the connections' sinks, so that a sink
/// that outlives the channel never writes to a closed (or reused) descriptor.
///
/// Threads: notify from any thread; readFd and drain on the channel's thread.
class WakePipe final {
public:
    /// Throws std::runtime_error when the pipe cannot be made.
    WakePipe();
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    void requestStop() noexcept;
    void outputQueued() noexcept;
    int readFd() const noexcept { return read_; }
    /// Takes what arrived; true when the channel is to end.
    bool drain() noexcept;

private:
    void wake() noexcept;

    int read_ = -1;
    int write_ = -1;
    std::atomic<bool> stop_{false};
};

}  // namespace ara::com::simulation
