#pragma once

#include <tq/BasicModule.h>
#include <tq/TransactionIdUser.h>

#include <memory>

namespace qev {

class ObjectOutputMessageInterface;

/// What both output modules have in common for the start-up.
class OutputModuleInterface : public tq::BasicModule, public virtual tq::TransactionIdUser {
public:
    virtual std::weak_ptr<ObjectOutputMessageInterface> getObjectOutputMessageInterface() = 0;
};

}  // namespace qev
