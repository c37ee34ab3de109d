/*
 * Builds this Impl from another parameter by reading its id, name and each property listed in
 * ParameterProperties.def through that parameter's getters.
 */
#include "TriggerNotificationModule/provider/IParameterImpl.h"

namespace kpx::services::ovq::triggernotification::provider {

IParameter::Impl::Impl(const IParameter& other) {
    record_.id = other.id();
    record_.name = other.name();
#define TN_PARAMETER_PROPERTY(attribute, setter, type) record_.attribute = other.attribute().value();
#include "TriggerNotificationModule/provider/ParameterProperties.def"
}

}  // namespace kpx::services::ovq::triggernotification::provider
