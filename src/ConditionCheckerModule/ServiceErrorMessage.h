#pragma once

#include "ConditionCheckerModule/MessageTypeConditionChecker.h"

#include <tq/ServiceEvents.h>

namespace qev {

/// A request of a vehicle-service client failed or works again (SERVICE_ERROR). The producer
/// gives it the transaction id of the request.
class ServiceErrorMessage final : public tq::Message<MessageTypeConditionChecker> {
public:
    explicit ServiceErrorMessage(const tq::ServiceErrorEvent& event)
        : tq::Message<MessageTypeConditionChecker>(MessageTypeConditionChecker::SERVICE_ERROR), event_(event) {}

    const tq::ServiceErrorEvent& getServiceErrorEvent() const noexcept { return event_; }

    /// "Message(type=SERVICE_ERROR id=42 event=(status=ERROR serviceId=24599 methodId=1))".
    void print(tq::log::LogStream& stream) const override;

private:
    tq::ServiceErrorEvent event_;
};

}  // namespace qev
