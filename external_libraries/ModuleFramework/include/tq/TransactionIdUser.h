#pragma once

#include <tq/TransactionId.h>

#include <memory>

namespace tq {

/// A module that stamps its messages with ids of the process-wide generator. Module interfaces
/// and RunnableModule, which implements it, derive from it virtually, so that a module has the
/// operation once whether or not its interface names it.
class TransactionIdUser {
public:
    virtual ~TransactionIdUser() = default;
    virtual void setTransactionIdGenerator(std::shared_ptr<TransactionIdGenerator> generator) = 0;
};

}  // namespace tq
