#pragma once

#include "TriggerNotificationModule/provider/Property.h"
#include "TriggerNotificationModule/provider/TriggerNotificationEnums.h"
#include "TriggerNotificationModule/provider/UUID.h"

#include <kpx/services/triggernotification/TriggerNotificationDatatypes.h>

#include <cstdint>
#include <string>

namespace kpx::services::ovq::triggernotification {

/// The record of one Parameters element; every value and unit is a Property, undefined until
/// written. A move leaves the source a default record; a move assignment exchanges the two.
struct Parameter_t {
    using UUID = internal::datatypes::UUID;
    template <class T>
    using Property = internal::datatypes::Property<T>;

    UUID id;
    std::string name;
#define TN_PARAMETER_PROPERTY(attribute, setter, type) Property<type> attribute;
#include "TriggerNotificationModule/provider/ParameterProperties.def"

    Parameter_t() = default;
    explicit Parameter_t(const UUID& elementId) : id(elementId) {}
    /// Takes the id from the key (else nil), the name, and every present value and unit.
    explicit Parameter_t(const services::triggernotification::datatypes::ParametersElement& element);
    Parameter_t(const Parameter_t&) = default;
    Parameter_t& operator=(const Parameter_t&) = default;
    Parameter_t(Parameter_t&& other) noexcept { swap(other); }
    Parameter_t& operator=(Parameter_t&& other) noexcept {
        swap(other);
        return *this;
    }

    void swap(Parameter_t& other) noexcept;
};

}  // namespace kpx::services::ovq::triggernotification
