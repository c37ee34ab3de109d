/*
 * Turns SIGINT and SIGTERM into one byte written to a non-blocking pipe whose read end a caller
 * can wait on. The constructor installs the handler and keeps the earlier actions; the destructor
 * restores them.
 */
#include "Interruption.h"

#include <atomic>
#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace ara::com::simulation {
namespace {

std::atomic<int> interruptWriteFd{-1};

extern "C" void onInterrupt(int) {
    const int fd = interruptWriteFd.load();
    const char byte = 'i';
    // The handler leaves errno as it found it, since write may change it in the interrupted
    // thread.
    const int saved = errno;
    if (fd >= 0 && ::write(fd, &byte, 1) < 0) {
    }
    errno = saved;
}

}  // namespace

Interruption::Interruption() {
    if (::pipe2(fds_.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    interruptWriteFd.store(fds_[1]);
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &previousInt_);
    ::sigaction(SIGTERM, &action, &previousTerm_);
}

Interruption::~Interruption() {
    ::sigaction(SIGINT, &previousInt_, nullptr);
    ::sigaction(SIGTERM, &previousTerm_, nullptr);
    // Handlers are restored before the descriptor is cleared and the pipe closed.
    interruptWriteFd.store(-1);
    ::close(fds_[0]);
    ::close(fds_[1]);
}

}  // namespace ara::com::simulation
