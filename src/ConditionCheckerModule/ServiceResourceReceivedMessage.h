#pragma once

#include "ConditionCheckerModule/ConditionCheckerServiceResource.h"
#include "ConditionCheckerModule/MessageTypeConditionChecker.h"

namespace qev {

/// New content of one resource (SERVICE_DATA_RECEIVED_EVENT). Never sent by itself: the
/// received-data message of the resource's record type carries the content.
class ServiceResourceReceivedMessage : public tq::Message<MessageTypeConditionChecker> {
public:
    explicit ServiceResourceReceivedMessage(ConditionCheckerServiceResource resource)
        : tq::Message<MessageTypeConditionChecker>(MessageTypeConditionChecker::SERVICE_DATA_RECEIVED_EVENT),
          resource_(resource) {}

    ConditionCheckerServiceResource getResourceId() const noexcept { return resource_; }

private:
    ConditionCheckerServiceResource resource_;
};

}  // namespace qev
