#pragma once

#include "CoreModule/MessageTypeCore.h"
#include "CoreModule/Parameter.h"

#include <tq/Message.h>

namespace qev {

/// One changed parameter (PARAMETER_UPDATED, normal priority).
class ParameterUpdatedMessage : public tq::Message<MessageTypeCore> {
public:
    /// The parameter is moved in.
    explicit ParameterUpdatedMessage(Parameter parameter);
    ~ParameterUpdatedMessage() override = default;

    Parameter getParameter() const { return parameter_; }

    /// Head, " parameter=" and the parameter's log form, ")".
    void print(tq::log::LogStream& stream) const override;

private:
    Parameter parameter_;
};

}  // namespace qev
