#include <ara/com/simulation/SimulationChannel.h>

#include "ConnectionSink.h"
#include "WakePipe.h"

#include <ara/com/simulation/SimulationProtocol.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ara::com::simulation {
namespace {

// A peer that does not take its reply within this time is dropped.
constexpr int SEND_TIMEOUT_MS = 1000;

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

bool someoneListens(const sockaddr_un& address) {
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        return false;
    }
    const bool listening = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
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

/// Sends the whole text; false when the peer is gone or does not read.
bool sendAll(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd writable{fd, POLLOUT, 0};
            if (::poll(&writable, 1, SEND_TIMEOUT_MS) > 0) {
                continue;
            }
        }
        return false;
    }
    return true;
}

/// An error reply of the channel itself, for what never reaches the protocol.
std::string refusal(const std::string& reason) {
    return "{\"v\":" + std::to_string(SimulationProtocol::VERSION) + ",\"ok\":false,\"error\":\"" + reason + "\"}\n";
}

std::string tooLong() {
    return refusal("line longer than " + std::to_string(SimulationChannel::MAX_LINE) + " bytes");
}

}  // namespace

SimulationChannel::SimulationChannel(std::string path, std::shared_ptr<SimulationProtocol> protocol)
    : path_(std::move(path)), protocol_(std::move(protocol)) {
    const sockaddr_un address = addressOf(path_);
    clearStaleSocket(path_, address);
    wake_ = std::make_shared<WakePipe>();
    try {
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

void SimulationChannel::closeConnection(Connection& connection) {
    connection.sink->close();
    ::close(connection.fd);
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
}

void SimulationChannel::run() {
    std::vector<pollfd> watched;
    for (;;) {
        watched.clear();
        watched.push_back({wake_->readFd(), POLLIN, 0});
        watched.push_back({listenFd_, POLLIN, 0});
        for (const auto& connection : connections_) {
            watched.push_back({connection.fd, POLLIN, 0});
        }
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (watched[0].revents != 0 && wake_->drain()) {
            return;
        }
        // Connections first: the indexes of `watched` follow `connections_` as it was.
        std::vector<Connection> kept;
        for (std::size_t i = 0; i < connections_.size(); ++i) {
            auto& connection = connections_[i];
            if ((watched[i + 2].revents == 0 || serve(connection)) && flush(connection)) {
                kept.push_back(std::move(connection));
            } else {
                closeConnection(connection);
            }
        }
        connections_ = std::move(kept);
        if (watched[1].revents != 0) {
            acceptConnection();
        }
    }
}

void SimulationChannel::acceptConnection() {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        return;
    }
    if (!peerIsThisUser(fd)) {
        sendAll(fd, refusal("refused: the peer runs as another user"));
        ::close(fd);
        return;
    }
    if (connections_.size() >= MAX_CONNECTIONS) {
        sendAll(fd, refusal("refused: too many connections"));
        ::close(fd);
        return;
    }
    connections_.push_back({fd, {}, std::make_shared<ConnectionSink>(wake_)});
}

bool SimulationChannel::flush(Connection& connection) {
    if (connection.sink->refused()) {
        return false;
    }
    for (const auto& line : connection.sink->take()) {
        if (!sendAll(connection.fd, line + "\n")) {
            return false;
        }
    }
    return true;
}

bool SimulationChannel::serve(Connection& connection) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, 0);
        if (n == 0) {
            return false;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        connection.pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t end; (end = connection.pending.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string_view line(connection.pending.data() + start, end - start);
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            if (line.size() > MAX_LINE) {
                sendAll(connection.fd, tooLong());
                return false;
            }
            if (line.empty()) {
                continue;
            }
            std::string reply;
            try {
                reply = protocol_->handle(line, connection.sink);
                // A command answered through the connection's sink has no reply here.
                if (!reply.empty()) {
                    reply += "\n";
                }
            } catch (const std::exception&) {
                reply = refusal("internal error");
            }
            if (!reply.empty() && !sendAll(connection.fd, reply)) {
                return false;
            }
        }
        connection.pending.erase(0, start);
        if (connection.pending.size() > MAX_LINE) {
            sendAll(connection.fd, tooLong());
            return false;
        }
    }
}

}  // namespace ara::com::simulation
