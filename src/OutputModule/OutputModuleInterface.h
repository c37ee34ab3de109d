#pragma once

#include <tq/BasicModule.h>
#include <tq/TransactionId.h>

#include <memory>

namespace qev {

class ObjectOutputMessageInterface;

/// What both output modules have in common for the start-up.
class OutputModuleInterface : public tq::BasicModule {
public:
    virtual void setTransactionIdGenerator(std::shared_ptr<tq::TransactionIdGenerator> generator) = 0;
    virtual std::weak_ptr<ObjectOutputMessageInterface> getObjectOutputMessageInterface() = 0;
};

}  // namespace qev
