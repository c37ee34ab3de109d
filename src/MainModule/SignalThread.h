#pragma once

#include <functional>
#include <thread>

namespace qev {

/// Takes the process signals out of signal context. SIGINT and SIGTERM are blocked in every
/// thread and read from a signalfd; SIGSEGV, SIGABRT and SIGBUS get a handler that does only
/// async-signal-safe work: a synchronous fault (or any SIGSEGV) is logged with its stack trace
/// straight to standard output and, for SIGSEGV and SIGBUS, ends the process with exit code 1;
/// an abort() of the process itself returns to it; SIGABRT and SIGBUS sent by another process
/// are passed through a pipe to this thread. The thread hands every signal it takes to
/// `onSignal`.
///
/// Construct it on the main thread before any other thread exists, so that every later
/// thread inherits the blocked mask.
class SignalThread final {
public:
    explicit SignalThread(std::function<void(int)> onSignal);
    ~SignalThread();
    SignalThread(const SignalThread&) = delete;
    SignalThread& operator=(const SignalThread&) = delete;

private:
    void run();

    std::function<void(int)> onSignal_;
    int signalFd_ = -1;
    std::thread thread_;
};

}  // namespace qev
