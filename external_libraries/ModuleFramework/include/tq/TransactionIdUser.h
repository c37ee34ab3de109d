#pragma once

#include <tq/MessageBacklog.h>
#include <tq/TransactionId.h>

#include <memory>

namespace tq {

/// A module that stamps its messages with ids of the process-wide generator and counts them in
/// the process-wide backlog. Module interfaces and RunnableModule, which implements it, derive
/// from it virtually, so that a module has the operations once whether or not its interface
/// names them.
class TransactionIdUser {
public:
    virtual ~TransactionIdUser() = default;
    virtual void setTransactionIdGenerator(std::shared_ptr<TransactionIdGenerator> generator) = 0;
    virtual void setMessageBacklog(std::shared_ptr<MessageBacklog> backlog) = 0;
};

}  // namespace tq
