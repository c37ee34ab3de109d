#include <ara/com/simulation/SimulationChannel.h>

#include "ConnectionSink.h"
#include "WakePipe.h"

#include <ara/com/simulation/SimulationCommands.h>
#include <ara/com/simulation/SimulationProtocol.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ara::com::simulation {
namespace {

// Replies and events owed to a peer beyond this: its lines wait until it has read some.
constexpr std::size_t READ_PAUSE_BACKLOG = 64 * 1024;
// One read per connection and turn.
constexpr std::size_t READ_CHUNK = 4096;
// Attempts to own the lock file, which a process that ends may remove meanwhile.
constexpr int LOCK_ATTEMPTS = 3;

std::runtime_error systemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        throw std::runtime_error("socket path must hold 1 to " + std::to_string(sizeof(address.sun_path) - 1) +
                                 " characters: " + path);
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

/// Locks <path>.lock for the life of the channel; the descriptor. Throws when another process
/// holds it or the file is not this user's.
int lockPath(const std::string& lockPath, const std::string& path) {
    for (int attempt = 0; attempt < LOCK_ATTEMPTS; ++attempt) {
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            throw systemError("cannot open the lock file " + lockPath);
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid()) {
            ::close(fd);
            throw std::runtime_error(lockPath + " is no lock file of this user");
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int lockErrno = errno;
            ::close(fd);
            errno = lockErrno;
            if (lockErrno == EWOULDBLOCK) {
                throw std::runtime_error("another process listens on " + path);
            }
            throw systemError("cannot lock " + lockPath);
        }
        struct stat named {};
        if (::stat(lockPath.c_str(), &named) == 0 && sameFile(opened, named)) {
            return fd;
        }
        ::close(fd);  // its owner removed it after we opened it: take the one there now
    }
    throw std::runtime_error("cannot own " + lockPath + ": it keeps changing");
}

/// Whether a process listens at the address. The connect never waits: a listener whose queue
/// is full (one that never accepts) counts as listening instead of holding the start up.
bool someoneListens(const sockaddr_un& address) {
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) {
        return false;
    }
    int result;
    do {
        result = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    const bool listening = result == 0 || errno == EAGAIN || errno == EINPROGRESS;
    ::close(probe);
    return listening;
}

// Only a socket file of this user that nobody listens on any more is taken over; anything else
// at the path stays untouched.
void clearStaleSocket(const std::string& path, const sockaddr_un& address) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return;
        }
        throw systemError("cannot inspect " + path);
    }
    if (!S_ISSOCK(status.st_mode) || status.st_uid != ::geteuid()) {
        throw std::runtime_error(path + " exists and is no socket of this user");
    }
    if (someoneListens(address)) {
        throw std::runtime_error("another process listens on " + path);
    }
    if (::unlink(path.c_str()) != 0) {
        throw systemError("cannot remove the stale socket " + path);
    }
}

bool peerIsThisUser(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           credentials.uid == ::geteuid();
}

/// An error reply of the channel itself, for what never reaches the protocol.
std::string refusal(const std::string& reason) { return errorLine(std::nullopt, reason); }

std::string tooLong() { return refusal("line longer than " + std::to_string(SimulationChannel::MAX_LINE) + " bytes"); }

/// Sends what the socket takes at once; a peer turned away gets its reason if it can.
void sendOnce(int fd, const std::string& line) {
    const std::string text = line + "\n";
    while (::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno == EINTR) {
    }
}

}  // namespace

SimulationChannel::SimulationChannel(std::string path, std::shared_ptr<SimulationProtocol> protocol,
                                     std::chrono::milliseconds idleTimeout, std::chrono::milliseconds answerWait,
                                     std::function<Clock::time_point()> clock)
    : path_(std::move(path)),
      lockPath_(path_ + ".lock"),
      protocol_(std::move(protocol)),
      idleTimeout_(idleTimeout),
      answerWait_(answerWait),
      clock_(std::move(clock)) {
    const sockaddr_un address = addressOf(path_);
    lockFd_ = lockPath(lockPath_, path_);
    try {
        clearStaleSocket(path_, address);
        wake_ = std::make_shared<WakePipe>();
        listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (listenFd_ < 0) {
            throw systemError("cannot make a socket");
        }
        // The file is born with mode 0600: no other user may connect, not even for a moment.
        const mode_t previous = ::umask(0177);
        const int bound = ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        const int bindErrno = errno;
        ::umask(previous);
        errno = bindErrno;
        if (bound != 0) {
            throw systemError("cannot bind " + path_);
        }
        struct stat status {};
        if (::lstat(path_.c_str(), &status) != 0) {
            throw systemError("cannot inspect " + path_);
        }
        socketDevice_ = status.st_dev;
        socketInode_ = status.st_ino;
        if (::listen(listenFd_, static_cast<int>(MAX_CONNECTIONS)) != 0) {
            throw systemError("cannot listen on " + path_);
        }
        thread_ = std::thread([this] { run(); });
    } catch (...) {
        closeAll();
        throw;
    }
}

SimulationChannel::~SimulationChannel() {
    if (thread_.joinable()) {
        wake_->requestStop();
        thread_.join();
    }
    closeAll();
}

void SimulationChannel::closeAll() {
    for (auto& connection : connections_) {
        closeConnection(connection);
    }
    connections_.clear();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        // Removed only while it is still the file this channel made.
        struct stat status {};
        if (socketInode_ != 0 && ::lstat(path_.c_str(), &status) == 0 && status.st_dev == socketDevice_ &&
            status.st_ino == socketInode_) {
            ::unlink(path_.c_str());
        }
    }
    if (lockFd_ >= 0) {
        ::unlink(lockPath_.c_str());  // still ours: we hold it
        ::close(lockFd_);
        lockFd_ = -1;
    }
}

void SimulationChannel::closeConnection(Connection& connection) {
    connection.sink->close();
    ::close(connection.fd);
}

bool SimulationChannel::hasLineToAnswer(const Connection& connection) const {
    return !connection.closing && connection.sink->backlog() < READ_PAUSE_BACKLOG &&
           connection.pending.find('\n') != std::string::npos;
}

bool SimulationChannel::wantsToRead(const Connection& connection) const {
    return !connection.peerClosed && !connection.closing && connection.sink->backlog() < READ_PAUSE_BACKLOG &&
           connection.pending.find('\n') == std::string::npos;
}

std::optional<SimulationChannel::Clock::time_point> SimulationChannel::commandsHeldUntil(Clock::time_point now) const {
    std::optional<Clock::time_point> until;
    for (const auto& connection : connections_) {
        const auto end = connection.answerOwedSince + answerWait_;
        if (now < end && connection.sink->owes() && (!until || end > *until)) {
            until = end;
        }
    }
    return until;
}

int SimulationChannel::pollTimeout(Clock::time_point now) const {
    std::optional<Clock::time_point> nearest;
    const auto consider = [&](Clock::time_point deadline) {
        if (!nearest || deadline < *nearest) {
            nearest = deadline;
        }
    };
    // While a reply is owed, a line waits for it (the reply wakes the channel) or its deadline.
    const auto held = commandsHeldUntil(now);
    for (const auto& connection : connections_) {
        if (hasLineToAnswer(connection)) {
            if (!held) {
                return 0;
            }
            consider(*held);
        }
        consider(connection.lastHeard + idleTimeout_);
        if (connection.sink->backlog() > 0) {
            consider(connection.owedSince + SEND_TIMEOUT);
        }
    }
    if (!nearest) {
        return -1;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*nearest - now).count();
    return static_cast<int>(std::clamp<long long>(left + 1, 0, 60000));
}

void SimulationChannel::run() {
    std::vector<pollfd> watched;
    for (;;) {
        watched.clear();
        watched.push_back({wake_->readFd(), POLLIN, 0});
        watched.push_back({listenFd_, POLLIN, 0});
        for (const auto& connection : connections_) {
            short events = wantsToRead(connection) ? POLLIN : 0;
            if (connection.sink->backlog() > 0) {
                events |= POLLOUT;
            }
            watched.push_back({connection.fd, events, 0});
        }
        if (::poll(watched.data(), watched.size(), pollTimeout(clock_())) < 0 && errno != EINTR) {
            return;
        }
        if (watched[0].revents != 0 && wake_->drain()) {
            return;
        }
        const auto now = clock_();
        // Connections first: the indexes of `watched` follow `connections_` as it was, which is
        // in the order of acceptance. Served from the one after the connection whose line went
        // last, so that while an owed reply holds the commands back after each one, they are
        // taken from the connections in turn.
        const std::size_t count = connections_.size();
        const auto after = std::find_if(connections_.begin(), connections_.end(), [this](const Connection& connection) {
            return connection.serial > answeredLast_;
        });
        const std::size_t first = after == connections_.end() ? 0 : static_cast<std::size_t>(after - connections_.begin());
        std::vector<bool> keep(count);
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t i = (first + k) % count;
            bool answered = false;
            keep[i] = serve(connections_[i], watched[i + 2].revents, now, answered);
            if (answered) {
                answeredLast_ = connections_[i].serial;
            }
        }
        std::vector<Connection> kept;
        for (std::size_t i = 0; i < count; ++i) {
            if (keep[i]) {
                kept.push_back(std::move(connections_[i]));
            } else {
                closeConnection(connections_[i]);
            }
        }
        connections_ = std::move(kept);
        if (watched[1].revents != 0) {
            acceptConnection(now);
        }
    }
}

// One per turn, after the connections were served: a peer that left in the meantime has made
// its place free before the next one is counted.
void SimulationChannel::acceptConnection(Clock::time_point now) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        return;
    }
    if (!peerIsThisUser(fd)) {
        sendOnce(fd, refusal("refused: the peer runs as another user"));
        ::close(fd);
        return;
    }
    if (connections_.size() >= MAX_CONNECTIONS) {
        sendOnce(fd, refusal("refused: too many connections"));
        ::close(fd);
        return;
    }
    connections_.push_back(
        Connection{fd, ++accepted_, std::make_shared<ConnectionSink>(wake_, MAX_BACKLOG), {}, now, now, {}});
}

bool SimulationChannel::serve(Connection& connection, short events, Clock::time_point now, bool& answered) {
    if ((events & (POLLERR | POLLNVAL)) != 0) {
        return false;
    }
    if ((events & (POLLIN | POLLHUP)) != 0 && wantsToRead(connection)) {
        char buffer[READ_CHUNK];
        const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            connection.pending.append(buffer, static_cast<std::size_t>(n));
            connection.lastHeard = now;
        } else if (n == 0) {
            connection.peerClosed = true;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
    }
    std::size_t start = 0;
    for (std::size_t lines = 0; lines < LINES_PER_TURN && !connection.closing &&
                                connection.sink->backlog() < READ_PAUSE_BACKLOG && !commandsHeldUntil(now);) {
        const auto end = connection.pending.find('\n', start);
        if (end == std::string::npos) {
            break;
        }
        std::string_view line(connection.pending.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.size() > MAX_LINE) {
            connection.sink->send(tooLong());
            connection.closing = true;
            break;
        }
        if (!line.empty()) {  // an empty line only keeps the connection alive
            if (answer(connection, line)) {
                connection.answerOwedSince = now;
            }
            answered = true;
            ++lines;
        }
    }
    connection.pending.erase(0, start);
    if (!connection.closing && connection.pending.size() > MAX_LINE &&
        connection.pending.find('\n') == std::string::npos) {
        connection.sink->send(tooLong());
        connection.closing = true;
    }
    if (connection.closing || connection.peerClosed) {
        // Nothing more is read; lines not yet complete never will be.
        if (connection.pending.find('\n') == std::string::npos) {
            connection.pending.clear();
        }
    }

    bool moved = false;
    const auto flushed = connection.sink->flush(connection.fd, moved);
    if (flushed == ConnectionSink::Flush::kFailed || connection.sink->refused()) {
        return false;
    }
    if (flushed == ConnectionSink::Flush::kWaiting) {
        if (moved || !connection.owing) {
            connection.owedSince = now;  // a new debt, or one that moved
        } else if (now - connection.owedSince >= SEND_TIMEOUT) {
            return false;  // the peer takes nothing of what it is owed
        }
        connection.owing = true;
        return true;
    }
    connection.owing = false;
    if (connection.closing) {
        return false;
    }
    if (connection.peerClosed) {
        return connection.pending.find('\n') != std::string::npos;
    }
    return now - connection.lastHeard < idleTimeout_;
}

bool SimulationChannel::answer(Connection& connection, std::string_view line) {
    connection.sink->beginCommand();
    std::string reply;
    try {
        // Empty for a command that replies through the sink.
        reply = protocol_->handle(line, connection.sink);
    } catch (const std::exception&) {
        reply = refusal("internal error");
    }
    return connection.sink->endCommand(reply);
}

}  // namespace ara::com::simulation
