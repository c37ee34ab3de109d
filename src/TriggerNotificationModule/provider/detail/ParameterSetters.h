#pragma once

// The setters of the Parameters builders; each writes the builder's own record (a value or
// unit through its Property, which becomes defined) and returns the builder.

#include "TriggerNotificationModule/provider/IParameterImpl.h"

#include <optional>
#include <string>
#include <utility>

namespace kpx::services::ovq::triggernotification::provider::detail {

template <class Builder>
class ParameterSetters {
public:
    Builder& setId(const IParameter::UUID& value) {
        record().id = value;
        return builder();
    }
    Builder& setName(std::string value) {
        record().name = std::move(value);
        return builder();
    }
#define TN_PARAMETER_PROPERTY(attribute, setter, type) \
    Builder& setter(std::optional<type> value) {       \
        record().attribute = std::move(value);         \
        return builder();                              \
    }
#include "TriggerNotificationModule/provider/ParameterProperties.def"

private:
    Builder& builder() { return static_cast<Builder&>(*this); }
    Parameter_t& record() { return builder().builderRecord(); }
};

}  // namespace kpx::services::ovq::triggernotification::provider::detail
