#pragma once

#include "TriggerNotificationModule/provider/Parameter_t.h"
#include "TriggerNotificationModule/provider/Reference.h"
#include "TriggerNotificationModule/provider/UUID.h"

#include <cstdint>
#include <string>

namespace kpx::services::ovq::triggernotification::provider {

/// Read access to one Parameters element: a snapshot handle or a builder.
class IParameter {
public:
    class Impl;
    using UUID = internal::datatypes::UUID;
    using ElementReference = internal::datatypes::Reference<UUID>;
    template <class T>
    using Property = internal::datatypes::Property<T>;

    virtual ~IParameter() = default;
    /// The element's id.
    virtual const UUID& getKey() const = 0;
    /// {service id, instance id, resource id, id}.
    virtual ElementReference getReference() const = 0;
    virtual const UUID& id() const = 0;
    virtual const std::string& name() const = 0;
#define TN_PARAMETER_PROPERTY(attribute, setter, type) virtual const Property<type>& attribute() const = 0;
#include "TriggerNotificationModule/provider/ParameterProperties.def"
};

}  // namespace kpx::services::ovq::triggernotification::provider
