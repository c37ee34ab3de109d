#pragma once

#include <tq/log/HasLogger.h>

#include <ThreadSafety/Mutex.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

namespace tq {

/// What the modules' queues hold, counted over all of them: every message queued and not yet
/// taken by its module's thread. Work that comes from outside the process as a request with an
/// answer (a diagnostic routine started by a tester) is answered once the count is back at the
/// low mark, so that its sender waits while the modules are behind instead of their queues
/// growing. The count is a mark read with one atomic load: nothing queued is copied or looked at.
///
/// One place charges and credits: a queue charges each message it takes in and credits it when
/// its thread takes it out or the queue drops it.
///
/// Threads: any. charge and credit touch atomics only, unless a credit brings the count to the
/// low mark while waiters wait: then it takes them under mutex_ and runs them with no lock held,
/// on the crediting thread (a module's thread that has just taken its message, holding no lock of
/// its queue). A waiter must therefore only hand its answer on (set a promise, queue a line).
/// One that throws anyway is logged and the others still run: the crediting thread has just
/// taken a message that must not be lost to someone else's answer.
class MessageBacklog final : public log::HasLogger {
public:
    /// The messages that may be queued over all modules before an answer waits: a few requests'
    /// worth of fan-out, each a few messages to each module.
    static constexpr std::size_t LOW_MARK = 32;

    explicit MessageBacklog(std::size_t lowMark = LOW_MARK) : lowMark_(lowMark) {}
    MessageBacklog(const MessageBacklog&) = delete;
    MessageBacklog& operator=(const MessageBacklog&) = delete;
    /// Waiters still waiting are dropped unrun (their promises break).
    ~MessageBacklog() = default;

    void charge(std::size_t messages = 1) noexcept;
    /// Runs the waiters when the count falls to the low mark or below.
    void credit(std::size_t messages = 1) QEV_EXCLUDES(mutex_);
    std::size_t count() const noexcept { return count_.load(); }

    /// Runs `then` at once on the calling thread when the count is at the low mark or below,
    /// otherwise on the thread whose credit brings it there.
    void whenCaughtUp(std::function<void()> then) QEV_EXCLUDES(mutex_);

private:
    /// Runs the waiters if the count is at the low mark or below.
    void release() QEV_EXCLUDES(mutex_);

    const std::size_t lowMark_;
    std::atomic<std::size_t> count_{0};
    // Set before a waiter checks the count, read after a credit has lowered it: one of the two
    // sees the other, so no waiter is left behind a count that has fallen.
    std::atomic<bool> waiting_{false};
    qev::Mutex mutex_;
    std::vector<std::function<void()>> waiters_ QEV_GUARDED_BY(mutex_);
};

}  // namespace tq
