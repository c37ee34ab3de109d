/*
 * Starts a program as a child process with its standard output and error merged into one pipe, and
 * a reader thread splits that pipe into lines kept under a mutex. Waiters block on a condition
 * variable that the reader signals after each read and once the pipe closes. waitForExit reaps the
 * child only after the pipe has closed, then joins the reader; the destructor kills a child not
 * yet reaped and takes the same path. texts parses the stored lines by their log head, and runTool
 * wraps a whole run of a tool.
 */
#include "EngineProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace qev::testing {

EngineProcess::EngineProcess(const std::string& binary, const std::map<std::string, std::string>& environment,
                             const std::vector<std::string>& arguments) {
    std::vector<std::string> words{binary};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // argv points into the buffers of words, so words must stay alive and unchanged until execv.
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    // The environment is set in the child alone, so the test process's own stays as it was; a
    // failed execv ends the child with 127.
    if (pid_ == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        for (const auto& [name, value] : environment) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent closes its write end first, so the reader sees end of file once every process
    // holding the pipe has closed it.
    reader_ = std::thread([this, fd = fds[0]] { readOutput(fd); });
}

EngineProcess::~EngineProcess() {
    if (!exited_) {
        ::kill(pid_, SIGKILL);
        waitForExit(std::chrono::seconds(30));
    }
    if (reader_.joinable()) {
        reader_.join();
    }
}

void EngineProcess::sendSignal(int signal) const { ::kill(pid_, signal); }

void EngineProcess::readOutput(int fd) {
    std::string pending;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero is end of file; errors other than EINTR also end reading.
        if (n <= 0) {
            break;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        // Only complete lines move to lines_; a partial tail waits in pending, e.g. "ab\ncd"
        // stores "ab" and keeps "cd".
        qev::MutexLock lock(mutex_);
        while ((end = pending.find('\n')) != std::string::npos) {
            lines_.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
        changed_.notify_all();
    }
    ::close(fd);
    qev::MutexLock lock(mutex_);
    if (!pending.empty()) {
        lines_.push_back(pending);  // a last line without its line break
    }
    outputClosed_ = true;
    changed_.notify_all();
}

bool EngineProcess::waitForLine(const std::string& text, std::chrono::milliseconds deadline) {
    return waitForLine([&](const std::string& line) { return line.find(text) != std::string::npos; }, deadline);
}

bool EngineProcess::waitForLine(const std::function<bool(const std::string&)>& predicate,
                                std::chrono::milliseconds deadline) {
    return waitForLines(predicate, 1, deadline);
}

bool EngineProcess::waitForLines(const std::function<bool(const std::string&)>& predicate, std::size_t count,
                                 std::chrono::milliseconds deadline, std::size_t from) {
    // Lines already looked at are not looked at again: a long run logs many.
    std::size_t seen = from;
    std::size_t found = 0;
    qev::MutexLock lock(mutex_);
    // seen and found persist across wakeups, so each line is tested once.
    const auto enough = [&]() QEV_REQUIRES(mutex_) {
        for (; seen < lines_.size(); ++seen) {
            found += predicate(lines_[seen]) ? 1 : 0;
        }
        return found >= count;
    };
    // The wait also ends when the output closes; enough() then decides, so a closed stream with
    // too few matches returns false before the deadline.
    return lock.waitFor(changed_, deadline, [&]() QEV_REQUIRES(mutex_) { return enough() || outputClosed_; }) &&
           enough();
}

int EngineProcess::waitForExit(std::chrono::milliseconds deadline) {
    if (exited_) {
        return exitCode_;
    }
    {
        // The child's end closes its output; only then is a blocking wait sure to return.
        qev::MutexLock lock(mutex_);
        // At the deadline exited_ stays false, so the destructor still kills and reaps the child.
        if (!lock.waitFor(changed_, deadline, [this]() QEV_REQUIRES(mutex_) { return outputClosed_; })) {
            return -1;
        }
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    exited_ = true;
    // A child ended by SIGKILL (9) gives 137.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    reader_.join();
    return exitCode_;
}

std::size_t EngineProcess::lineCount() const {
    qev::MutexLock lock(mutex_);
    return lines_.size();
}

std::vector<std::string> EngineProcess::lines() const {
    qev::MutexLock lock(mutex_);
    return lines_;
}

std::vector<std::string> EngineProcess::texts(const std::string& context) const {
    std::vector<std::string> result;
    for (const std::string& line : lines()) {
        // "<date> <time> <app> <context> <level> <text>"
        std::istringstream in(line);
        std::string date, time, app, ctx, level;
        if (!(in >> date >> time >> app >> ctx >> level) || ctx != context) {
            continue;
        }
        // Each find starts past the previous field, so a level word that also occurs in the date
        // or time does not shift the offset; the text starts one character after the level.
        const auto head = line.find(level, line.find(ctx, line.find(app) + app.size()) + ctx.size());
        result.push_back(line.substr(head + level.size() + 1));
    }
    return result;
}

ToolRun runTool(const std::string& binary, const std::vector<std::string>& arguments) {
    EngineProcess tool(binary, {}, arguments);
    // A tool still running after a minute yields -1, and the destructor then kills it.
    ToolRun run{tool.waitForExit(std::chrono::minutes(1)), ""};
    for (const auto& line : tool.lines()) {
        run.output += line + "\n";
    }
    return run;
}

}  // namespace qev::testing
