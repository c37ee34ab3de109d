/*
 * Sets up signal handling in a fixed order: block SIGINT and SIGTERM, open the pipe and the
 * signalfd, warm up backtrace, install the fault handler, then start the thread that waits on both
 * descriptors. The fault handler and the thread share only the global pipe. The handler writes one
 * byte per forwarded signal, and the destructor writes 0 to end the loop. The thread passes each
 * signal it reads, from either descriptor, to the stored callback.
 */
#include "MainModule/SignalThread.h"

#include <tq/Signal.h>
#include <tq/debug/StackTrace.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/signalfd.h>
#include <unistd.h>

namespace qev {
namespace {

// The pipe between the fault handler and the signal thread; a 0 byte ends the thread.
int g_pipe[2] = {-1, -1};

// Writes straight to the descriptor because stdio is not async-signal-safe. It loops over partial
// writes and stops silently on an error or a zero-byte write.
void writeText(const char* text) noexcept {
    std::size_t length = std::strlen(text);
    while (length > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, text, length);
        if (n <= 0) {
            return;
        }
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

// True only for kill or sigqueue from a different pid; a signal the process sends to itself, or
// one raised by the kernel, counts as local.
bool sentByAnotherProcess(const siginfo_t* info) noexcept {
    return (info->si_code == SI_USER || info->si_code == SI_QUEUE) && info->si_pid != ::getpid();
}

void faultHandler(int signal, siginfo_t* info, void*) {
    const int savedErrno = errno;
    // SIGSEGV is never forwarded, so a segmentation fault is always logged and ends the process.
    if (signal != SIGSEGV && sentByAnotherProcess(info)) {
        const unsigned char byte = static_cast<unsigned char>(signal);
        (void)!::write(g_pipe[1], &byte, 1);
        errno = savedErrno;
        return;
    }
    // The digits are built by hand because no formatting function is signal-safe. Signal 11 gives
    // "11)", and signal 6 gives "06)", which skipping the first character turns into "6)".
    char number[4] = {static_cast<char>('0' + signal / 10), static_cast<char>('0' + signal % 10), ')', '\0'};
    writeText("QEV QEV info Signal received: ");
    writeText(tq::getSignalName(signal));
    writeText(" (");
    writeText(signal < 10 ? number + 1 : number);
    writeText("\n");
    tq::debug::writeStackTraceSignalSafe(signal, STDOUT_FILENO);
    if (signal == SIGSEGV || signal == SIGBUS) {
        ::_exit(1);  // returning would repeat the fault for ever
    }
    errno = savedErrno;  // an abort() of our own goes on and ends the process
}

}  // namespace

SignalThread::SignalThread(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    // The mask is set before thread_ starts, so that thread and any later ones inherit it, and
    // SIGINT and SIGTERM wait in the signalfd instead of ending the process.
    if (::pthread_sigmask(SIG_BLOCK, &blocked, nullptr) != 0 || ::pipe2(g_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot set up signal handling");
    }
    signalFd_ = ::signalfd(-1, &blocked, SFD_CLOEXEC);
    if (signalFd_ < 0) {
        throw std::runtime_error("cannot set up signal handling");
    }
    // The first backtrace() loads its unwinder, which allocates: do that here, not in a handler.
    void* frame[1];
    ::backtrace(frame, 1);
    struct sigaction action {};
    action.sa_sigaction = faultHandler;
    // SA_RESTART resumes system calls that a handled signal interrupted; the empty sa_mask blocks
    // nothing beyond the signal being handled.
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGABRT, SIGBUS}) {
        ::sigaction(signal, &action, nullptr);
    }
    // Started last, because run polls both descriptors at once.
    thread_ = std::thread([this] { run(); });
}

SignalThread::~SignalThread() {
    // The 0 byte makes run return; join comes before close so the thread never polls a closed
    // signalfd.
    const unsigned char quit = 0;
    (void)!::write(g_pipe[1], &quit, 1);
    thread_.join();
    ::close(signalFd_);
}

void SignalThread::run() {
    pollfd fds[2] = {{signalFd_, POLLIN, 0}, {g_pipe[0], POLLIN, 0}};
    while (true) {
        // Waits with no timeout; EINTR retries, and any other poll error ends the thread.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            // A read that returns less than a whole record is dropped without calling the
            // callback.
            if (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                onSignal_(static_cast<int>(info.ssi_signo));
            }
        }
        if (fds[1].revents & POLLIN) {
            unsigned char byte = 0;
            if (::read(g_pipe[0], &byte, 1) == 1) {
                if (byte == 0) {
                    return;
                }
                // A nonzero byte is a signal number written by faultHandler.
                onSignal_(byte);
            }
        }
    }
}

}  // namespace qev
