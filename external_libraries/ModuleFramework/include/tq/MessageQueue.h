#pragma once

#include <tq/Message.h>
#include <tq/MessageBacklog.h>
#include <tq/TransactionId.h>

#include <ThreadSafety/Mutex.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

namespace tq {

/// The inbox of one module: any thread enqueues, one thread (the module's message loop)
/// dequeues. High-priority messages are always taken before normal ones; each priority is
/// first in, first out. Every message it holds is charged to the process-wide backlog, when one
/// is set, and credited when it leaves. One mutex guards both lists and the two pointers; the
/// backlog is credited after it is released, as a credit may run the backlog's waiters.
template <typename T>
class MessageQueue {
public:
    using MessagePtr = std::unique_ptr<Message<T>>;

    MessageQueue() = default;
    virtual ~MessageQueue() { setMessageBacklog(nullptr); }
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    /// Takes the message, gives it a fresh id when it has none (and a generator is set),
    /// and returns its id.
    TransactionId enqueue(MessagePtr message) QEV_EXCLUDES(mutex_) {
        qev::MutexLock lock(mutex_);
        TransactionId id = message->getTransactionId();
        if (generator_ && !id.isValid()) {
            id = generator_->createTransactionId();
            message->setTransactionId(id);
        }
        auto& list = message->getPriority() == MessagePriority::HIGH ? high_ : normal_;
        list.push_back(std::move(message));
        // Only once it is in: a push that throws must leave no count behind, or the backlog
        // would never fall to its low mark again.
        if (backlog_) {
            backlog_->charge();
        }
        available_.notify_all();
        return id;
    }

    /// Waits until a message is queued and takes it. Only the module's own thread calls it.
    MessagePtr blockingDequeue() QEV_EXCLUDES(mutex_) {
        MessagePtr message;
        std::shared_ptr<MessageBacklog> backlog;
        {
            qev::MutexLock lock(mutex_);
            lock.wait(available_, [this]() QEV_REQUIRES(mutex_) { return !high_.empty() || !normal_.empty(); });
            auto& list = high_.empty() ? normal_ : high_;
            message = std::move(list.front());
            list.pop_front();
            backlog = backlog_;
        }
        if (backlog) {
            backlog->credit();
        }
        return message;
    }

    std::uint32_t size() const QEV_EXCLUDES(mutex_) {
        qev::MutexLock lock(mutex_);
        return static_cast<std::uint32_t>(high_.size() + normal_.size());
    }

    void clear() QEV_EXCLUDES(mutex_) {
        std::deque<MessagePtr> high;
        std::deque<MessagePtr> normal;
        std::shared_ptr<MessageBacklog> backlog;
        {
            qev::MutexLock lock(mutex_);
            high.swap(high_);
            normal.swap(normal_);
            backlog = backlog_;
        }
        if (backlog) {
            backlog->credit(high.size() + normal.size());
        }
    }

    /// Destroys the queued messages of one type (a STOP left over from an earlier run).
    void removeMessagesOfType(T type) QEV_EXCLUDES(mutex_) {
        std::size_t removed = 0;
        std::shared_ptr<MessageBacklog> backlog;
        {
            qev::MutexLock lock(mutex_);
            for (auto* list : {&high_, &normal_}) {
                for (auto it = list->begin(); it != list->end();) {
                    if ((*it)->getMessageType() == type) {
                        it = list->erase(it);
                        ++removed;
                    } else {
                        ++it;
                    }
                }
            }
            backlog = backlog_;
        }
        if (backlog && removed > 0) {
            backlog->credit(removed);
        }
    }

    void setTransactionIdGenerator(std::shared_ptr<TransactionIdGenerator> generator) QEV_EXCLUDES(mutex_) {
        qev::MutexLock lock(mutex_);
        generator_ = std::move(generator);
    }

    /// Counts what the queue holds in the backlog from now on (what it holds already moves over
    /// from the backlog set before, if any).
    void setMessageBacklog(std::shared_ptr<MessageBacklog> backlog) QEV_EXCLUDES(mutex_) {
        std::shared_ptr<MessageBacklog> previous;
        std::size_t held = 0;
        {
            qev::MutexLock lock(mutex_);
            held = high_.size() + normal_.size();
            previous = std::exchange(backlog_, std::move(backlog));
            if (backlog_) {
                backlog_->charge(held);
            }
        }
        if (previous) {
            previous->credit(held);
        }
    }

    /// Runs `then` once the backlog has caught up (see MessageBacklog::whenCaughtUp); at once
    /// without a backlog.
    void whenCaughtUp(std::function<void()> then) QEV_EXCLUDES(mutex_) {
        std::shared_ptr<MessageBacklog> backlog;
        {
            qev::MutexLock lock(mutex_);
            backlog = backlog_;
        }
        if (backlog) {
            backlog->whenCaughtUp(std::move(then));
        } else {
            then();
        }
    }

private:
    mutable qev::Mutex mutex_;
    std::condition_variable available_;
    std::deque<MessagePtr> normal_ QEV_GUARDED_BY(mutex_);
    std::deque<MessagePtr> high_ QEV_GUARDED_BY(mutex_);
    std::shared_ptr<TransactionIdGenerator> generator_ QEV_GUARDED_BY(mutex_);
    std::shared_ptr<MessageBacklog> backlog_ QEV_GUARDED_BY(mutex_);
};

}  // namespace tq
