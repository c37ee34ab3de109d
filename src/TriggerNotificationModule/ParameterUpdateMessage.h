#pragma once

#include "CoreModule/Parameter.h"
#include "TriggerNotificationModule/MessageTypeTriggerNotification.h"

namespace qev {

/// A client changed a parameter element that a switched-on notification refers to.
class ParameterUpdateMessage final : public tq::Message<MessageTypeTriggerNotification> {
public:
    explicit ParameterUpdateMessage(Parameter parameter)
        : tq::Message<MessageTypeTriggerNotification>(MessageTypeTriggerNotification::PARAMETER_UPDATE),
          parameter_(std::move(parameter)) {}

    Parameter getParameter() const { return parameter_; }

    /// "Message(type=PARAMETER_UPDATE id=7 parameter=(…))".
    void print(tq::log::LogStream& stream) const override;

private:
    Parameter parameter_;
};

}  // namespace qev
