#pragma once

#include <tq/Message.h>
#include <tq/TransactionId.h>

#include <ThreadSafety/Mutex.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>

namespace tq {

/// The inbox of one module: any thread enqueues, one thread (the module's message loop)
/// dequeues. High-priority messages are always taken before normal ones; each priority is
/// first in, first out. One mutex guards both lists and the generator pointer.
template <typename T>
class MessageQueue {
public:
    using MessagePtr = std::unique_ptr<Message<T>>;

    MessageQueue() = default;
    virtual ~MessageQueue() = default;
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
        if (message->getPriority() == MessagePriority::HIGH) {
            high_.push_back(std::move(message));
        } else {
            normal_.push_back(std::move(message));
        }
        available_.notify_all();
        return id;
    }

    /// Waits until a message is queued and takes it. Only the module's own thread calls it.
    MessagePtr blockingDequeue() QEV_EXCLUDES(mutex_) {
        qev::MutexLock lock(mutex_);
        lock.wait(available_, [this]() QEV_REQUIRES(mutex_) { return !high_.empty() || !normal_.empty(); });
        auto& list = high_.empty() ? normal_ : high_;
        MessagePtr message = std::move(list.front());
        list.pop_front();
        return message;
    }

    std::uint32_t size() const QEV_EXCLUDES(mutex_) {
        qev::MutexLock lock(mutex_);
        return static_cast<std::uint32_t>(high_.size() + normal_.size());
    }

    void clear() QEV_EXCLUDES(mutex_) {
        qev::MutexLock lock(mutex_);
        high_.clear();
        normal_.clear();
    }

    /// Destroys the queued messages of one type (a STOP left over from an earlier run).
    void removeMessagesOfType(T type) QEV_EXCLUDES(mutex_) {
        qev::MutexLock lock(mutex_);
        for (auto* list : {&high_, &normal_}) {
            for (auto it = list->begin(); it != list->end();) {
                it = (*it)->getMessageType() == type ? list->erase(it) : it + 1;
            }
        }
    }

    void setTransactionIdGenerator(std::shared_ptr<TransactionIdGenerator> generator) QEV_EXCLUDES(mutex_) {
        qev::MutexLock lock(mutex_);
        generator_ = std::move(generator);
    }

private:
    mutable qev::Mutex mutex_;
    std::condition_variable available_;
    std::deque<MessagePtr> normal_ QEV_GUARDED_BY(mutex_);
    std::deque<MessagePtr> high_ QEV_GUARDED_BY(mutex_);
    std::shared_ptr<TransactionIdGenerator> generator_ QEV_GUARDED_BY(mutex_);
};

}  // namespace tq
