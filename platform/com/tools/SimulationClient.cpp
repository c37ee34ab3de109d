/*
 * Holds one stream connection to a Unix domain socket and moves newline-ended text lines over it.
 * send writes a whole line and only records a failure. nextLine cuts lines out of the buffered
 * bytes in pending_ and reads more as needed; it reports a closed channel together with the last
 * send failure. request is one send followed by one nextLine. follow calls nextLine in a loop and
 * sends an empty line whenever this side's keep-alive time is due.
 */
#include "SimulationClient.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ara::com::simulation {
namespace {

// errno is read here, when the error is built, so a later call such as close cannot replace the
// reason.
std::runtime_error failure(const std::string& what) { return std::runtime_error(what + ": " + std::strerror(errno)); }

}  // namespace

SimulationClient::SimulationClient(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The check uses >= because the path and its terminating NUL must fit in sun_path, which is
    // also why memcpy copies size() + 1 bytes.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        throw std::runtime_error("cannot connect to " + path + ": path too long");
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        throw failure("cannot make a socket");
    }
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // The error is built before close, so the reason reports connect's errno and not one set
        // by close.
        const auto error = failure("cannot connect to " + path);
        ::close(fd_);
        throw error;
    }
}

SimulationClient::~SimulationClient() { ::close(fd_); }

void SimulationClient::send(const std::string& line) {
    const std::string out = line + "\n";
    // A channel that turns the connection away answers and closes at once: its reason may be
    // waiting to be read although the line could not be sent.
    sendError_.clear();
    for (std::size_t sent = 0; sent < out.size();) {
        // MSG_NOSIGNAL makes a peer that has already closed produce an error (EPIPE) instead of a
        // SIGPIPE that would end the tool.
        const ssize_t n = ::send(fd_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // Nothing is thrown here: the reply or rejection line may still be readable, and
            // nextLine throws this text only if it finds the connection closed.
            sendError_ = failure("cannot send the command").what();
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

std::optional<std::string> SimulationClient::nextLine(std::chrono::milliseconds timeout, int interruptFd) {
    const bool forever = timeout.count() < 0;
    // For a negative timeout the deadline is never read, because forever chooses poll with -1.
    const auto deadline = std::chrono::steady_clock::now() + (forever ? std::chrono::milliseconds(0) : timeout);
    for (;;) {
        const auto end = pending_.find('\n');
        // A line that is already buffered is returned before any poll, even after the deadline, so
        // lines that arrived in one recv are handed out one by one.
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd watched[2] = {{fd_, POLLIN, 0}, {interruptFd, POLLIN, 0}};
        const nfds_t count = interruptFd >= 0 ? 2 : 1;
        const int ready = forever            ? ::poll(watched, count, -1)
                          : left.count() > 0 ? ::poll(watched, count, static_cast<int>(left.count()))
                                             : 0;
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // A readable interrupt fd ends the wait even when socket data is ready too; that data
        // stays in the socket for a later call.
        if (ready == 0 || (count == 2 && watched[1].revents != 0)) {
            return std::nullopt;
        }
        char buffer[4096];
        const ssize_t n = ready > 0 ? ::recv(fd_, buffer, sizeof buffer, 0) : -1;
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // recv returning 0 means the peer closed. A failed send is reported in preference to the
        // generic text because it holds the more specific reason.
        if (n <= 0) {
            throw std::runtime_error(sendError_.empty() ? "the engine closed the connection" : sendError_);
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

void SimulationClient::follow(int interruptFd, std::chrono::milliseconds quiet,
                              const std::function<void(const std::string& line)>& onLine) {
    // The channel counts only what this side sends: however many lines come in, an empty one goes
    // out at least every `quiet` of this side's own silence.
    auto keepAliveDue = std::chrono::steady_clock::now() + quiet;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(keepAliveDue -
                                                                                std::chrono::steady_clock::now());
        // The wait is clamped at zero, so when the keep-alive is due, nextLine still returns
        // buffered lines but otherwise returns none right away.
        const auto line = nextLine(std::max(left, std::chrono::milliseconds(0)), interruptFd);
        if (line) {
            onLine(*line);
        } else {
            pollfd interrupt{interruptFd, POLLIN, 0};
            // A none from nextLine is either the timeout or the interrupt; this zero-wait poll
            // tells the two apart.
            if (interruptFd >= 0 && ::poll(&interrupt, 1, 0) > 0) {
                return;
            }
        }
        // This check runs after every line as well, so a steady stream of incoming lines cannot
        // hold back the keep-alive.
        if (std::chrono::steady_clock::now() >= keepAliveDue) {
            send("");
            keepAliveDue = std::chrono::steady_clock::now() + quiet;
        }
    }
}

std::string SimulationClient::request(const std::string& line, std::chrono::milliseconds timeout) {
    send(line);
    auto reply = nextLine(timeout);
    if (!reply) {
        throw std::runtime_error("no reply from the engine within " + std::to_string(timeout.count()) + " ms");
    }
    return *reply;
}

}  // namespace ara::com::simulation
