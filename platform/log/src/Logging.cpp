/*
 * Routes every log line of the process through one shared backend. CreateLogger hands out one
 * Logger per context id from a map kept in a never-freed Platform. A LogStream collects text only
 * while its level was enabled at construction and, on Flush or destruction, passes it to
 * backend::send. send filters by the atomic threshold, then gives the line to an installed
 * LogCapture or writes a stamped, escaped line to standard output under a second mutex.
 * InitLogging sets the app id once and takes the threshold from ARA_LOG_LEVEL, unless a capture is
 * installed.
 */
#include "LogBackend.h"
#include "PrintableText.h"

#include <ara/log/LogCapture.h>
#include <ara/log/logging.h>

#include <ThreadSafety/Mutex.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <unistd.h>

namespace ara::log {
namespace {

// Matches the exact lower-case words levelWord returns for the values 0 through 6, and accepts
// "warning" as another word for warn. A null pointer or any other word, including "Debug" in a
// different case, yields the fallback.
LogLevel parseLevel(const char* text, LogLevel fallback) {
    if (text == nullptr) {
        return fallback;
    }
    const std::string word(text);
    for (int l = 0; l <= 6; ++l) {
        if (word == levelWord(static_cast<LogLevel>(l))) {
            return static_cast<LogLevel>(l);
        }
    }
    if (word == "warning") {
        return LogLevel::kWarn;
    }
    return fallback;
}

// Never destroyed: threads may still log while static objects are torn down at exit.
struct Platform {
    qev::Mutex mutex;  // guards loggers, appId, initialized
    std::map<std::string, std::unique_ptr<Logger>> loggers QEV_GUARDED_BY(mutex);
    std::string appId QEV_GUARDED_BY(mutex) = "NONE";
    bool initialized QEV_GUARDED_BY(mutex) = false;
    // Atomic so that isEnabled can read it on every log call without taking the mutex.
    std::atomic<std::uint8_t> threshold{static_cast<std::uint8_t>(LogLevel::kInfo)};
    // Stored with release and loaded with acquire, so a thread that sees the pointer also sees the
    // capture it points to.
    std::atomic<LogCapture*> capture{nullptr};
    qev::Mutex outputMutex;  // one writer at a time, so lines never interleave
};

Platform& platform() {
    // The function-local static is initialised once, even when the first calls come from several
    // threads at the same time.
    static Platform* instance = new Platform;
    return *instance;
}

void writeConsoleLine(const std::string& appId, const std::string& contextId, LogLevel level, const std::string& text) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // Only the part below a whole second, e.g. 1234 ms past the epoch gives 234 and is printed as
    // ".234".
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[40];
    // The format fills 19 characters, which leaves room in the 40-byte buffer for ".mmm" and the
    // terminator that snprintf appends at offset n.
    const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(stamp + n, sizeof stamp - n, ".%03d", static_cast<int>(millis));

    std::string line;
    line.reserve(text.size() + 64);
    line.append(stamp).append(" ").append(appId).append(" ").append(contextId).append(" ");
    line.append(levelWord(level)).append(" ");
    // Only the message text is escaped; the stamp, app id, context id and level word go in as they
    // are.
    backend::appendPrintable(line, text);
    line.push_back('\n');

    // The line is fully built before the lock is taken, so the lock covers only the write.
    qev::MutexLock lock(platform().outputMutex);
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        // write may take fewer bytes than asked, so the loop resumes from the first unwritten byte
        // until the whole line is out.
        const ssize_t written = ::write(STDOUT_FILENO, data, left);
        if (written <= 0) {
            return;  // nowhere to log a failing log
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

}  // namespace

const char* levelWord(LogLevel level) noexcept {
    switch (level) {
        case LogLevel::kOff: return "off";
        case LogLevel::kFatal: return "fatal";
        case LogLevel::kError: return "error";
        case LogLevel::kWarn: return "warn";
        case LogLevel::kInfo: return "info";
        case LogLevel::kDebug: return "debug";
        case LogLevel::kVerbose: return "verbose";
    }
    // A value outside the enumerators falls through the switch and is named "verbose".
    return "verbose";
}

namespace backend {

bool isEnabled(LogLevel level) noexcept {
    const auto value = static_cast<std::uint8_t>(level);
    // Value 0 is never enabled; any other level passes when its number does not exceed the
    // threshold, e.g. with threshold warn, error passes and info does not.
    return value != 0 && value <= platform().threshold.load(std::memory_order_relaxed);
}

void send(const std::string& contextId, LogLevel level, const std::string& text) {
    if (!isEnabled(level)) {
        return;
    }
    Platform& p = platform();
    // While a capture is installed, it receives the line and nothing reaches standard output.
    if (LogCapture* capture = p.capture.load(std::memory_order_acquire)) {
        capture->record(contextId, level, text);
        return;
    }
    // The app id is copied under the mutex and the lock is released before the slow console write.
    std::string appId;
    {
        qev::MutexLock lock(p.mutex);
        appId = p.appId;
    }
    writeConsoleLine(appId, contextId, level, text);
}

LogLevel installCapture(LogCapture* capture, LogLevel threshold) {
    Platform& p = platform();
    p.capture.store(capture, std::memory_order_release);
    // Returns the threshold that was in force, so the caller can hand it back to restoreThreshold
    // later.
    return static_cast<LogLevel>(p.threshold.exchange(static_cast<std::uint8_t>(threshold)));
}

void restoreThreshold(LogLevel threshold) { setThreshold(threshold); }

void setThreshold(LogLevel threshold) { platform().threshold.store(static_cast<std::uint8_t>(threshold)); }

}  // namespace backend

// Only the first call takes effect; later calls return at once, and the description, mode and
// directory are not used.
void InitLogging(std::string appId, std::string appDescription, LogLevel appDefaultLogLevel, LogMode logMode,
                 std::string directoryPath) {
    (void)appDescription;
    (void)logMode;
    (void)directoryPath;
    Platform& p = platform();
    qev::MutexLock lock(p.mutex);
    if (p.initialized) {
        return;
    }
    p.initialized = true;
    p.appId = std::move(appId);
    // An installed capture keeps the threshold it set; otherwise ARA_LOG_LEVEL, when set to a
    // known word, overrides appDefaultLogLevel.
    if (p.capture.load() == nullptr) {
        p.threshold.store(static_cast<std::uint8_t>(parseLevel(std::getenv("ARA_LOG_LEVEL"), appDefaultLogLevel)));
    }
}

Logger& CreateLogger(std::string contextId, std::string contextDescription) {
    Platform& p = platform();
    qev::MutexLock lock(p.mutex);
    // operator[] inserts an empty slot for a new id; a later call with the same id returns the
    // same Logger and ignores its new description.
    auto& slot = p.loggers[contextId];
    if (!slot) {
        slot = std::make_unique<Logger>(std::move(contextId), std::move(contextDescription));
    }
    return *slot;
}

Logger& DefaultLogger() { return CreateLogger("DFLT", "default context"); }

Logger::Logger(std::string contextId, std::string contextDescription)
    : contextId_(std::move(contextId)), contextDescription_(std::move(contextDescription)) {}

bool Logger::IsLogEnabled(LogLevel level) const noexcept { return backend::isEnabled(level); }

LogStream::LogStream(const Logger& logger, LogLevel level) noexcept
    : logger_(&logger), level_(level), enabled_(logger.IsLogEnabled(level)) {}

LogStream::LogStream(LogStream&& other) noexcept
    : logger_(other.logger_), level_(other.level_), enabled_(other.enabled_), text_(std::move(other.text_)) {
    // Clearing the source's logger makes its destructor skip Flush, so only the moved-to stream
    // sends the text.
    other.logger_ = nullptr;
}

LogStream::~LogStream() {
    if (logger_ != nullptr) {
        Flush();
    }
}

void LogStream::Flush() {
    if (enabled_) {
        backend::send(logger_->contextId(), level_, text_);
    }
    // When disabled, text_ never grew, so clearing is all that happens.
    text_.clear();
}

LogStream& LogStream::operator<<(std::string_view text) {
    if (enabled_) {
        text_.append(text);
    }
    return *this;
}

LogStream& LogStream::operator<<(bool value) { return *this << std::string_view(value ? "true" : "false"); }

LogStream& LogStream::operator<<(std::int64_t value) {
    char buffer[24];
    // 24 characters hold the longest 64-bit value, "-9223372036854775808", which has 20.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return *this << std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

LogStream& LogStream::operator<<(std::uint64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return *this << std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

LogStream& LogStream::operator<<(double value) {
    char buffer[32];
    // "%g" keeps six significant digits, e.g. 3.14159265 is written as "3.14159".
    const int n = std::snprintf(buffer, sizeof buffer, "%g", value);
    return *this << std::string_view(buffer, static_cast<std::size_t>(n));
}

}  // namespace ara::log
