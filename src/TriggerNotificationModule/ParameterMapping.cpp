/*
 * Builds the core's Parameter from a client's provider parameter element, one field at a time. The
 * notification id is set before the null test, so even a missing element yields a parameter tied
 * to its notification. The key becomes text, and the name and position are copied; each optional
 * value and unit is copied only when the element holds one and is otherwise left empty.
 */
#include "TriggerNotificationModule/ParameterMapping.h"

#include "TriggerNotificationModule/provider/Parameter.h"

namespace qev {

namespace {

template <class Target, class Source>
void copyIfSet(std::optional<Target>& target, const Source& property) {
    if (property.has_value()) {
        // The held value is dereferenced and converted with static_cast, so an enum unit crosses
        // over as its number.
        target = static_cast<Target>(*property.value());
    }
}

}  // namespace

Parameter parametersMapper(const std::shared_ptr<kpx::services::ovq::triggernotification::provider::Parameter>& element,
                           std::uint32_t notificationId) {
    Parameter parameter;
    parameter.notificationId = notificationId;
    if (!element) {
        return parameter;
    }
    parameter.id = kpx::services::ovq::internal::datatypes::ToString(element->id());
    parameter.name = element->name();
    // A position without a value becomes 0.
    parameter.position = element->position().value().value_or(0);
    copyIfSet(parameter.distanceValue, element->distanceValue());
    copyIfSet(parameter.distanceUnit, element->distanceUnit());
    copyIfSet(parameter.timeValue, element->timeValue());
    copyIfSet(parameter.timeUnit, element->timeUnit());
    copyIfSet(parameter.temperatureValue, element->temperatureValue());
    copyIfSet(parameter.temperatureUnit, element->temperatureUnit());
    copyIfSet(parameter.speedValue, element->speedValue());
    copyIfSet(parameter.speedUnit, element->speedUnit());
    copyIfSet(parameter.textValue, element->textValue());
    copyIfSet(parameter.numberValue, element->numberValue());
    return parameter;
}

}  // namespace qev
