#pragma once

#include "WakePipe.h"

#include <ara/com/simulation/EventSink.h>

#include <ThreadSafety/Mutex.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ara::com::simulation {

/// The output of one simulation connection: the replies of its commands and their later lines,
/// which any thread queues and the channel's thread writes without ever waiting for the peer.
/// While a command runs on the channel's thread, the lines it sends wait until its reply is
/// queued, so a reply always comes before what its command starts to follow. The commands are
/// numbered, and a reply names its command. When the last command returned without its reply
/// (the engine answers later), that reply is owed until it comes: the channel reads that mark to
/// hold other commands back meanwhile. Only the last command's reply is owed: the channel takes a
/// command only once the one before has been answered or its wait is over, so an older command's
/// reply that comes later still (or never) is delivered and clears nothing of a newer one's. A
/// connection that lets more than `limit` bytes pile up does not read them: its sink refuses
/// from then on and the channel drops the connection.
///
/// Threads: send, reply and runningCommand from any thread (runningCommand means something only
/// on the channel's thread, while a command runs); the rest on the channel's thread. mutex_
/// guards the output, the command numbers and the flags; it is held while the channel writes to
/// the socket (which never waits) and never while anything is called; the wake-up is written
/// after it is released.
class ConnectionSink final : public EventSink {
public:
    enum class Flush { kEmpty, kWaiting, kFailed };

    ConnectionSink(std::shared_ptr<WakePipe> wake, std::size_t limit) : wake_(std::move(wake)), limit_(limit) {}

    bool send(std::string line) override QEV_EXCLUDES(mutex_);
    std::uint64_t runningCommand() const override QEV_EXCLUDES(mutex_);
    bool reply(std::string line, std::uint64_t command) override QEV_EXCLUDES(mutex_);

    /// A command starts on the channel's thread, numbered after the one before: what it sends
    /// waits for its reply.
    void beginCommand() QEV_EXCLUDES(mutex_);
    /// The command returned, with its reply line (empty when it replies through the sink); true
    /// when its reply has not come yet and is owed from now on, in place of any reply an older
    /// command still owes.
    bool endCommand(const std::string& reply) QEV_EXCLUDES(mutex_);
    /// Whether the last command's reply is owed.
    bool owes() const QEV_EXCLUDES(mutex_);

    /// Writes what the socket takes now; `moved` tells whether any byte went out.
    Flush flush(int fd, bool& moved) QEV_EXCLUDES(mutex_);
    /// The bytes queued and not yet written (those a running command holds back aside).
    std::size_t backlog() const QEV_EXCLUDES(mutex_);
    /// Whether the connection let its output pile up.
    bool refused() const QEV_EXCLUDES(mutex_);
    /// The connection is gone: later lines are refused.
    void close() QEV_EXCLUDES(mutex_);

private:
    /// Queues the line where its turn is, a reply naming its command (0 for any other line);
    /// false when refused.
    bool queue(std::string line, std::uint64_t repliedCommand) QEV_EXCLUDES(mutex_);
    void appendLocked(const std::string& line) QEV_REQUIRES(mutex_);
    void checkLimitLocked() QEV_REQUIRES(mutex_);

    const std::shared_ptr<WakePipe> wake_;
    const std::size_t limit_;
    mutable qev::Mutex mutex_;
    std::string output_ QEV_GUARDED_BY(mutex_);
    std::vector<std::string> held_ QEV_GUARDED_BY(mutex_);
    std::size_t heldBytes_ QEV_GUARDED_BY(mutex_) = 0;
    std::uint64_t commands_ QEV_GUARDED_BY(mutex_) = 0;  // numbered so far
    std::uint64_t running_ QEV_GUARDED_BY(mutex_) = 0;   // while one runs
    bool repliedInCommand_ QEV_GUARDED_BY(mutex_) = false;
    std::uint64_t owedBy_ QEV_GUARDED_BY(mutex_) = 0;    // the last command, while its reply is owed
    bool closed_ QEV_GUARDED_BY(mutex_) = false;
    bool overflowed_ QEV_GUARDED_BY(mutex_) = false;
};

}  // namespace ara::com::simulation
