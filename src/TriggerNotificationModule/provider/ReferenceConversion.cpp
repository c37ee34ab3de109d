#include "TriggerNotificationModule/provider/ReferenceConversion.h"

namespace kpx::services::ovq::triggernotification {

using services::triggernotification::datatypes::parametersReference;

parametersReference toRef(const ParameterReference& reference) {
    parametersReference external;
    external.serviceId = reference.serviceId;
    external.instanceId = reference.instanceId;
    external.resourceId = reference.resourceId;
    external.key = internal::datatypes::toKey(reference.key);
    return external;
}

std::vector<parametersReference> toRef(const std::vector<ParameterReference>& references) {
    std::vector<parametersReference> external;
    external.reserve(references.size());
    for (const auto& reference : references) {
        external.push_back(toRef(reference));
    }
    return external;
}

std::vector<ParameterReference> fromRef(const std::vector<parametersReference>& references) {
    std::vector<ParameterReference> converted;
    converted.reserve(references.size());
    for (const auto& reference : references) {
        if (!reference.serviceId || !reference.instanceId || !reference.resourceId || !reference.key) {
            continue;
        }
        converted.push_back({*reference.serviceId, *reference.instanceId, *reference.resourceId,
                            internal::datatypes::fromKey(*reference.key)});
    }
    return converted;
}

}  // namespace kpx::services::ovq::triggernotification
