#pragma once

#include "OutputModule/MessageTypeOutput.h"
#include "OutputModule/ParameterOutputObject.h"

#include <tq/Message.h>

#include <memory>
#include <string>

namespace qev {

/// A parameter change for an output module's thread: a parameter view (created or updated)
/// or the uuid of a deleted parameter.
class ParameterEvent : public tq::Message<MessageTypeOutput> {
public:
    /// PARAMETER_CREATED or PARAMETER_UPDATED.
    ParameterEvent(std::shared_ptr<ParameterOutputObject> parameter, MessageTypeOutput type);
    /// PARAMETER_DELETED.
    explicit ParameterEvent(std::string parameterUuid);
    ~ParameterEvent() override = default;

    std::shared_ptr<ParameterOutputObject> getParameter() const { return parameter_; }
    const std::string& getParameterUuid() const { return parameterUuid_; }

    /// Head, " uuid=<uuid>" (deleted) or " parameter=" and the view or "null", ")".
    void print(tq::log::LogStream& stream) const override;

private:
    std::shared_ptr<ParameterOutputObject> parameter_;
    std::string parameterUuid_;
};

}  // namespace qev
