#pragma once

// The listening end of the simulation channel: a Unix domain socket that only the user running
// the process can use (the socket file has mode 0600 and every peer's user id is checked),
// reading newline-delimited commands and answering each with one reply line of the
// SimulationProtocol. It takes nothing from a peer but commands: no path, no program, no
// file. A line longer than MAX_LINE gets an error reply and ends its connection; at most
// MAX_CONNECTIONS peers are served at a time, and a peer that does not read its replies is
// dropped. Besides the reply to each command, a connection receives the later output of its
// commands (see EventSink), which other threads queue and the channel's thread writes.
//
// Threads: constructor and destructor on the owner's thread; connections and commands on the
// channel's own thread, one command at a time.

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ara::com::simulation {

class ConnectionSink;
class SimulationProtocol;
class WakePipe;

class SimulationChannel final {
public:
    static constexpr std::size_t MAX_LINE = 65536;
    static constexpr std::size_t MAX_CONNECTIONS = 8;

    /// Listens at `path` and serves on a thread of its own. A socket file left there by an
    /// earlier run of this user is replaced. Throws std::runtime_error with the reason when
    /// the path is too long, is taken by anything else (or by a process that still listens),
    /// or a socket call fails.
    SimulationChannel(std::string path, std::shared_ptr<SimulationProtocol> protocol);
    /// Ends the thread and every connection and removes the socket file it made.
    ~SimulationChannel();
    SimulationChannel(const SimulationChannel&) = delete;
    SimulationChannel& operator=(const SimulationChannel&) = delete;

    const std::string& path() const noexcept { return path_; }

private:
    struct Connection {
        int fd;
        std::string pending;  // received bytes after the last complete line
        std::shared_ptr<ConnectionSink> sink;
    };

    void run();
    void acceptConnection();
    /// Reads what arrived and answers every complete line; false when the connection ends.
    bool serve(Connection& connection);
    /// Writes the queued output of the connection; false when the connection is to end.
    bool flush(Connection& connection);
    void closeConnection(Connection& connection);
    void closeAll();

    const std::string path_;
    const std::shared_ptr<SimulationProtocol> protocol_;
    int listenFd_ = -1;
    std::shared_ptr<WakePipe> wake_;
    dev_t socketDevice_ = 0;
    ino_t socketInode_ = 0;
    std::vector<Connection> connections_;  // the channel's thread only
    std::thread thread_;
};

}  // namespace ara::com::simulation
