#pragma once

// The listening end of the simulation channel: a Unix domain socket that only the user running
// the process can use (the socket file has mode 0600 and every peer's user id is checked),
// reading newline-delimited commands and answering each with one reply line of the
// SimulationProtocol; besides the reply to each command, a connection receives the later output
// of its commands (see EventSink: a late answer, the event lines of what it listens to), which
// other threads queue and the channel's thread writes. It takes nothing from a peer but
// commands: no path, no program, no file.
//
// Bounds, so that no local client can starve or lock out the others: a line longer than
// MAX_LINE gets an error reply and ends its connection; at most MAX_CONNECTIONS peers are served
// at a time; each connection gets at most LINES_PER_TURN lines answered before the others get
// their turn; a connection that sends nothing (not even an empty line) for the idle time-out is
// closed; a peer that leaves more than MAX_BACKLOG bytes of replies and events unread, or takes
// nothing of them for SEND_TIMEOUT, is dropped.
//
// A command is taken only while the engine keeps up, over all connections together, as a bus
// delivers at its own pace: a command whose reply waits for the engine (a routine start the
// engine answers once its queues have caught up, a method of its service) holds back every
// connection's next command until that reply comes, for at most ANSWER_WAIT, so that clients
// wait (what they send beyond a line waits in their sockets) instead of the engine queueing it.
// The connections take their turns: the one after the connection whose command went last goes
// first. Each reply names its command, and only the reply of the command that holds ends the
// hold: a reply that comes after ANSWER_WAIT is still delivered to its client, but counts for no
// later command, and one that never comes leaves nothing behind, so the next command that owes
// its reply holds only until that reply comes. The wait is the engine's, so a slow or silent
// client holds nobody up (its own replies are queued for it whether or not it reads them).
//
// The socket path is owned through a lock file beside it (<path>.lock, held while the channel
// lives): of two processes starting on one path, one listens and the other is refused, and a
// socket file is taken over only while nobody listens on it, which a connect that never waits
// finds out.
//
// Threads: constructor and destructor on the owner's thread; connections, commands and the clock
// on the channel's own thread, one command at a time; the later output comes from any thread and
// wakes the channel's thread. A connection's sink numbers its commands on the channel's thread and
// takes their replies, each naming its command, from any thread under its own lock; the channel
// holds no lock of its own and asks the sink, on its thread, whether the last command still owes
// its reply.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ara::com::simulation {

class ConnectionSink;
class SimulationProtocol;
class WakePipe;

class SimulationChannel final {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t MAX_LINE = 65536;
    static constexpr std::size_t MAX_CONNECTIONS = 8;
    static constexpr std::size_t LINES_PER_TURN = 16;
    static constexpr std::chrono::milliseconds IDLE_TIMEOUT{30000};
    static constexpr std::chrono::milliseconds SEND_TIMEOUT{1000};
    static constexpr std::size_t MAX_BACKLOG = std::size_t{1} << 20;
    static constexpr std::chrono::milliseconds ANSWER_WAIT{1000};

    /// Listens at `path` and serves on a thread of its own. A socket file left there by an
    /// earlier run of this user is replaced. Throws std::runtime_error with the reason when
    /// the path is too long, is taken by anything else (or by a process that still listens or
    /// starts to), or a socket call fails. The deadlines are kept by `clock` (a test moves it on
    /// to pass one without waiting for it).
    SimulationChannel(std::string path, std::shared_ptr<SimulationProtocol> protocol,
                      std::chrono::milliseconds idleTimeout = IDLE_TIMEOUT,
                      std::chrono::milliseconds answerWait = ANSWER_WAIT,
                      std::function<Clock::time_point()> clock = Clock::now);
    /// Ends the thread and every connection and removes the socket and lock files it made.
    ~SimulationChannel();
    SimulationChannel(const SimulationChannel&) = delete;
    SimulationChannel& operator=(const SimulationChannel&) = delete;

    const std::string& path() const noexcept { return path_; }

private:
    struct Connection {
        int fd;
        std::uint64_t serial;         // in the order of acceptance
        std::shared_ptr<ConnectionSink> sink;
        std::string pending;          // received bytes after the last complete line
        Clock::time_point lastHeard;  // the last byte received
        Clock::time_point owedSince;  // output waiting since (or since it last moved)
        Clock::time_point answerOwedSince;  // its last command that returned without its reply
        bool owing = false;           // output was left waiting at the end of the last turn
        bool peerClosed = false;      // the peer sends no more
        bool closing = false;         // ends once its output is out
    };

    void run();
    void acceptConnection(Clock::time_point now);
    /// One turn of a connection: reads once, answers up to LINES_PER_TURN lines while no reply
    /// holds the commands back, writes what is queued; false when the connection ends.
    /// `answered` tells whether it answered a line.
    bool serve(Connection& connection, short events, Clock::time_point now, bool& answered);
    /// True when the command returned without its reply, which is owed from now on.
    bool answer(Connection& connection, std::string_view line);
    bool wantsToRead(const Connection& connection) const;
    bool hasLineToAnswer(const Connection& connection) const;
    /// Until when an owed reply holds the commands back; none while nothing does.
    std::optional<Clock::time_point> commandsHeldUntil(Clock::time_point now) const;
    /// Poll time-out: 0 while a line waits and may be answered, else up to the nearest idle,
    /// send or answer deadline.
    int pollTimeout(Clock::time_point now) const;
    void closeConnection(Connection& connection);
    void closeAll();

    const std::string path_;
    const std::string lockPath_;
    const std::shared_ptr<SimulationProtocol> protocol_;
    const std::chrono::milliseconds idleTimeout_;
    const std::chrono::milliseconds answerWait_;
    const std::function<Clock::time_point()> clock_;  // read on the channel's thread only
    int lockFd_ = -1;
    int listenFd_ = -1;
    std::shared_ptr<WakePipe> wake_;
    dev_t socketDevice_ = 0;
    ino_t socketInode_ = 0;
    std::vector<Connection> connections_;  // the channel's thread only
    std::uint64_t accepted_ = 0;           // connections accepted so far
    std::uint64_t answeredLast_ = 0;       // the serial of the connection whose line went last
    std::thread thread_;
};

}  // namespace ara::com::simulation
