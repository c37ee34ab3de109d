/*
 * Wakes the channel thread through a non-blocking, close-on-exec pipe: any thread writes one byte,
 * and the channel thread reads all bytes after its poll and then checks the stop flag.
 */
#include "WakePipe.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace ara::com::simulation {

WakePipe::WakePipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error(std::string("cannot make the wake-up pipe: ") + std::strerror(errno));
    }
    read_ = ends[0];
    write_ = ends[1];
}

WakePipe::~WakePipe() {
    ::close(read_);
    ::close(write_);
}

void WakePipe::requestStop() noexcept {
    // The flag is set before the byte, so the drain that byte causes sees it.
    stop_.store(true);
    wake();
}

void WakePipe::outputQueued() noexcept { wake(); }

// A full pipe already holds a wake-up: nothing is lost when this one is not written.
void WakePipe::wake() noexcept {
    const char byte = 'w';
    while (::write(write_, &byte, 1) < 0 && errno == EINTR) {
    }
}

bool WakePipe::drain() noexcept {
    char buffer[64];
    for (;;) {
        const ssize_t n = ::read(read_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero, or a failure such as EAGAIN on the emptied pipe, ends the drain.
        if (n <= 0) {
            return stop_.load();
        }
    }
}

}  // namespace ara::com::simulation
