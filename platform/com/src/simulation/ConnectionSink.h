#pragma once

#include "WakePipe.h"

#include <ara/com/simulation/EventSink.h>

#include <ThreadSafety/Mutex.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace ara::com::simulation {

/// The later output of the commands of one simulation connection: lines that any thread queues
/// and the channel's thread writes. A connection that lets more than MAX_QUEUED lines pile up
/// does not read them: its sink refuses from then on and the channel drops the connection.
///
/// Threads: send from any thread; take, refused and close on the channel's thread. mutex_ guards
/// the queue and the flags; the wake-up is written after it is released.
class ConnectionSink final : public EventSink {
public:
    static constexpr std::size_t MAX_QUEUED = 1024;

    explicit ConnectionSink(std::shared_ptr<WakePipe> wake) : wake_(std::move(wake)) {}

    bool send(std::string line) override QEV_EXCLUDES(mutex_);
    /// The lines queued since the last take, in order.
    std::vector<std::string> take() QEV_EXCLUDES(mutex_);
    /// Whether the connection let its lines pile up.
    bool refused() const QEV_EXCLUDES(mutex_);
    /// The connection is gone: later lines are refused.
    void close() QEV_EXCLUDES(mutex_);

private:
    const std::shared_ptr<WakePipe> wake_;
    mutable qev::Mutex mutex_;
    std::deque<std::string> lines_ QEV_GUARDED_BY(mutex_);
    bool closed_ QEV_GUARDED_BY(mutex_) = false;
    bool overflowed_ QEV_GUARDED_BY(mutex_) = false;
};

}  // namespace ara::com::simulation
