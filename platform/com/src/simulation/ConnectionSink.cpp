/*
 * Buffers a connection's outgoing lines. send and reply both go through queue, which either
 * appends the line and its newline to output_ or, while a command runs and the line is no reply,
 * parks it in held_. endCommand appends the returned reply and then the held lines, and flush
 * writes output_ to the socket without blocking. Every change happens under mutex_. A
 * checkLimitLocked call after each queueing step empties the buffers and sets overflowed_ once
 * limit_ is passed; from then on queue refuses, as it does after close.
 */
#include "ConnectionSink.h"

#include <cerrno>
#include <utility>

#include <sys/socket.h>

namespace ara::com::simulation {

bool ConnectionSink::send(std::string line) { return queue(std::move(line), 0); }

std::uint64_t ConnectionSink::runningCommand() const {
    qev::MutexLock lock(mutex_);
    return running_;
}

bool ConnectionSink::reply(std::string line, std::uint64_t command) { return queue(std::move(line), command); }

// Replies are appended at once even while a command runs. With command 3 running, a reply naming 3
// goes out and marks it answered, while a plain send waits in held_ behind it.
bool ConnectionSink::queue(std::string line, std::uint64_t repliedCommand) {
    const bool isReply = repliedCommand != 0;
    {
        qev::MutexLock lock(mutex_);
        if (closed_ || overflowed_) {
            return false;
        }
        // A reply counts for its own command only: one that comes after the next command was
        // taken (its wait was over) is delivered and neither answers nor frees that one.
        if (isReply && repliedCommand == running_) {
            repliedInCommand_ = true;
        } else if (isReply && repliedCommand == owedBy_) {
            owedBy_ = 0;
        }
        if (running_ != 0 && !isReply) {
            // The extra byte is the newline that appendLocked adds later, so checkLimitLocked
            // counts held lines at their final size.
            heldBytes_ += line.size() + 1;
            held_.push_back(std::move(line));
        } else {
            appendLocked(line);
        }
        checkLimitLocked();
    }
    // Either way the channel has work: write the line, or drop the connection.
    wake_->outputQueued();
    return true;
}

void ConnectionSink::beginCommand() {
    qev::MutexLock lock(mutex_);
    // Numbering starts at 1, so 0 in running_ and owedBy_ means none.
    running_ = ++commands_;
    repliedInCommand_ = false;
}

bool ConnectionSink::endCommand(const std::string& reply) {
    qev::MutexLock lock(mutex_);
    const auto command = running_;
    running_ = 0;
    owedBy_ = 0;
    if (closed_ || overflowed_) {
        held_.clear();
        heldBytes_ = 0;
        return false;
    }
    // A reply is owed only when the command returned no line and no reply naming it came while it
    // ran.
    const bool owing = reply.empty() && !repliedInCommand_;
    if (owing) {
        owedBy_ = command;
    }
    if (!reply.empty()) {
        appendLocked(reply);
    }
    for (const auto& line : held_) {
        appendLocked(line);
    }
    held_.clear();
    heldBytes_ = 0;
    checkLimitLocked();
    return owing;
}

bool ConnectionSink::owes() const {
    qev::MutexLock lock(mutex_);
    return owedBy_ != 0;
}

void ConnectionSink::appendLocked(const std::string& line) { output_.append(line).push_back('\n'); }

void ConnectionSink::checkLimitLocked() {
    if (output_.size() + heldBytes_ > limit_) {
        overflowed_ = true;
        output_.clear();
        held_.clear();
        heldBytes_ = 0;
    }
}

ConnectionSink::Flush ConnectionSink::flush(int fd, bool& moved) {
    qev::MutexLock lock(mutex_);
    std::size_t sent = 0;
    while (sent < output_.size()) {
        // MSG_NOSIGNAL turns a gone peer into an EPIPE error (kFailed) instead of SIGPIPE.
        // MSG_DONTWAIT keeps the mutex from being held while the socket is full.
        const ssize_t n = ::send(fd, output_.data() + sent, output_.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            return Flush::kFailed;
        }
    }
    // Only the written prefix is erased, so a partial write resumes where it stopped on the next
    // flush.
    output_.erase(0, sent);
    moved = sent > 0;
    return output_.empty() ? Flush::kEmpty : Flush::kWaiting;
}

std::size_t ConnectionSink::backlog() const {
    qev::MutexLock lock(mutex_);
    return output_.size();
}

bool ConnectionSink::refused() const {
    qev::MutexLock lock(mutex_);
    return overflowed_;
}

void ConnectionSink::close() {
    qev::MutexLock lock(mutex_);
    closed_ = true;
    output_.clear();
    held_.clear();
    heldBytes_ = 0;
}

}  // namespace ara::com::simulation
