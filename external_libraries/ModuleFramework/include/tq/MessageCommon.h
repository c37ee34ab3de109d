#pragma once

#include <tq/TransactionId.h>
#include <tq/log/LogStream.h>

#include <cstdint>

namespace tq {

enum class MessagePriority : std::uint8_t { NORMAL = 0, HIGH = 1 };

/// Base of every inter-module message. A message is used by one thread at a time: its
/// sender until it is enqueued, the module thread after it was taken from the queue.
class MessageCommon {
public:
    MessageCommon() = default;
    explicit MessageCommon(MessagePriority priority) : priority_(priority) {}
    explicit MessageCommon(TransactionId id) : transactionId_(id) {}
    MessageCommon(MessagePriority priority, TransactionId id) : transactionId_(id), priority_(priority) {}
    virtual ~MessageCommon() = default;

    /// Appends "id=" and the transaction id.
    virtual void print(log::LogStream& stream) const;

    TransactionId getTransactionId() const noexcept { return transactionId_; }
    void setTransactionId(TransactionId id) noexcept { transactionId_ = id; }
    MessagePriority getPriority() const noexcept { return priority_; }
    void setPriority(MessagePriority priority) noexcept { priority_ = priority; }

private:
    TransactionId transactionId_;
    MessagePriority priority_ = MessagePriority::NORMAL;
};

}  // namespace tq
