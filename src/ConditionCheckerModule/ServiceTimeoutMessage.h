#pragma once

#include "ConditionCheckerModule/ConditionCheckerService.h"
#include "ConditionCheckerModule/MessageTypeConditionChecker.h"

#include <tq/ServiceEvents.h>

namespace qev {

/// A change of a vehicle service's availability (SERVICE_TIMEOUT_EVENT), as its client
/// reported it.
class ServiceTimeoutMessage final : public tq::Message<MessageTypeConditionChecker> {
public:
    ServiceTimeoutMessage(ConditionCheckerService service, const tq::ServiceTimeoutEvent& event)
        : tq::Message<MessageTypeConditionChecker>(MessageTypeConditionChecker::SERVICE_TIMEOUT_EVENT),
          service_(service),
          event_(event) {}

    ConditionCheckerService getServiceId() const noexcept { return service_; }
    const tq::ServiceTimeoutEvent& getTimeoutEvent() const noexcept { return event_; }

    /// "Message(type=SERVICE_TIMEOUT_EVENT id=17 service=CLAMPCONTROL
    /// timeout=(timeout=GENERAL_SERVICE_TIMEOUT serviceId=6014))".
    void print(tq::log::LogStream& stream) const override;

private:
    ConditionCheckerService service_;
    tq::ServiceTimeoutEvent event_;
};

}  // namespace qev
