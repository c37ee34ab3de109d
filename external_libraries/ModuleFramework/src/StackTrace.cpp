/*
 * Names signals and writes stack traces. printStackTrace logs a DEBUG header and one WARN line per
 * frame through a logger. writeStackTraceSignalSafe formats the signal number by hand and writes
 * with write() and backtrace_symbols_fd straight to a file descriptor, without the logger or any
 * string objects.
 */
#include <tq/Signal.h>
#include <tq/debug/StackTrace.h>
#include <tq/log/LogStatement.h>

#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace tq {

const char* getSignalName(Signal signal) noexcept {
    // Spellings as the log has always written them.
    static constexpr const char* names[] = {
        nullptr,   "SIGHUP",  "SIGINT",    "SIGQUIT", "SIGILL",    "SIGTRAP", "SIGABRT",  "SIGBUS",
        "SIGFPE",  "SIGKILL", "SIGUSR1",   "SIGSEGV", "SIGUSR2",   "SIGPIPE", "SIGALRM",  "SIGTERM",
        "SIGSTKFLT", "SICHLD", "SIGCONT",  "SIGSTOP", "SIGTSTP",   "SIGTTIN", "SIGTTOU",  "SIGURG",
        "SIGXCPU", "SIGXFSZ", "SIGVTALRM", "SIGPROF", "SIGWINCH",  "SIGIO",   "SIGPWR",   "SIGSYS"};
    // Numbers outside 1 to 31 get "UNKNOWN SIGNAL", so the empty slot 0 is never returned.
    if (signal < 1 || signal > 31) {
        return "UNKNOWN SIGNAL";
    }
    return names[signal];
}

namespace debug {
namespace {
constexpr int kMaxFrames = 25;

// Keeps writing after partial writes, and gives up silently on an error or a zero-byte write.
void writeAll(int fd, const char* text, std::size_t length) noexcept {
    while (length > 0) {
        const ssize_t n = ::write(fd, text, length);
        if (n <= 0) {
            return;
        }
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

void writeText(int fd, const char* text) noexcept { writeAll(fd, text, std::strlen(text)); }
}  // namespace

void printStackTrace(Signal signal, log::LoggerBase& logger) {
    TQ_LOG_DEBUG(&logger) << "StackTrace for signal: " << getSignalName(signal) << " (" << signal << ")";
    printStackTrace(logger);
}

void printStackTrace(log::LoggerBase& logger) {
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    // backtrace_symbols returns a single malloc'd block, which is released with free when the
    // pointer goes out of scope.
    std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count), &std::free);
    if (!symbols) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        if (symbols.get()[i] != nullptr) {
            TQ_LOG_WARN(&logger) << symbols.get()[i];
        }
    }
}

void writeStackTraceSignalSafe(Signal signal, int fd) noexcept {
    char number[12];
    int n = sizeof number;
    // Digits are filled from the end of the buffer backwards; for signal 11, n ends two places
    // before the terminator, and number + n reads "11". A negative signal prints as 0.
    number[--n] = '\0';
    unsigned int value = signal < 0 ? 0u : static_cast<unsigned int>(signal);
    do {
        number[--n] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && n > 0);
    writeText(fd, "StackTrace for signal: ");
    writeText(fd, getSignalName(signal));
    writeText(fd, " (");
    writeText(fd, number + n);
    writeText(fd, ")\n");
    // At most 25 frames are captured; backtrace_symbols_fd writes one line per frame directly to
    // fd.
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
}

}  // namespace debug
}  // namespace tq
