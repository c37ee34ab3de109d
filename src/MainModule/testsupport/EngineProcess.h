#pragma once

// Runs the engine binary (or a tool beside it) as a child process for end-to-end tests: its
// standard output and error are read line by line on a thread of its own, tests wait for lines
// with deadlines, send signals by pid and collect the exit code.

#include <ThreadSafety/Mutex.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>
#include <sys/types.h>

namespace qev::testing {

class EngineProcess final {
public:
    /// Starts `binary` with the arguments, and the current environment plus `environment`.
    explicit EngineProcess(const std::string& binary, const std::map<std::string, std::string>& environment = {},
                           const std::vector<std::string>& arguments = {});
    /// Kills the child (SIGKILL) if it still runs.
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    pid_t pid() const { return pid_; }
    void sendSignal(int signal) const;

    /// Waits for a line that contains `text`; false at the deadline.
    bool waitForLine(const std::string& text, std::chrono::milliseconds deadline = std::chrono::seconds(30));
    bool waitForLine(const std::function<bool(const std::string&)>& predicate,
                     std::chrono::milliseconds deadline = std::chrono::seconds(30));
    /// Waits until `count` lines from the line with index `from` on satisfy the predicate;
    /// false at the deadline.
    bool waitForLines(const std::function<bool(const std::string&)>& predicate, std::size_t count,
                      std::chrono::milliseconds deadline = std::chrono::seconds(30), std::size_t from = 0);
    /// How many lines have been read so far.
    std::size_t lineCount() const;
    /// Waits for the child to end; its exit code, 128 + signal when a signal ended it, or -1
    /// at the deadline.
    int waitForExit(std::chrono::milliseconds deadline = std::chrono::seconds(60));

    std::vector<std::string> lines() const;
    /// The text after the "<date> <time> <app> <context> <level> " head of each line of a
    /// context, in order.
    std::vector<std::string> texts(const std::string& context) const;

private:
    void readOutput(int fd);

    pid_t pid_ = -1;
    int exitCode_ = -1;
    bool exited_ = false;
    std::thread reader_;
    mutable qev::Mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_ QEV_GUARDED_BY(mutex_);
    bool outputClosed_ QEV_GUARDED_BY(mutex_) = false;
};

/// What a tool printed (standard output and error, each line ended by a line break) and its exit
/// code, 128 + signal when a signal ended it.
struct ToolRun {
    int exitCode;
    std::string output;
};

/// Runs `binary` with the arguments to its end; it must end by itself.
ToolRun runTool(const std::string& binary, const std::vector<std::string>& arguments);

}  // namespace qev::testing
