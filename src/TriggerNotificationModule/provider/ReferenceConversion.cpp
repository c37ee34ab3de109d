/*
 * Converts parameter references between the provider's Reference records, whose four members are
 * plain values, and the interface's parametersReference, whose members may each be absent.
 * Outgoing references get every member filled. Incoming ones that lack a member are dropped, so a
 * caller can spot incomplete input by comparing the sizes of input and result.
 */
#include "TriggerNotificationModule/provider/ReferenceConversion.h"

#include "TriggerNotificationModule/provider/detail/MapEach.h"

namespace kpx::services::ovq::triggernotification {

using services::triggernotification::datatypes::parametersReference;

// The only conversion is of the key, through toKey; the three ids are copied as they are.
parametersReference toRef(const ParameterReference& reference) {
    parametersReference external;
    external.serviceId = reference.serviceId;
    external.instanceId = reference.instanceId;
    external.resourceId = reference.resourceId;
    external.key = internal::datatypes::toKey(reference.key);
    return external;
}

std::vector<parametersReference> toRef(const std::vector<ParameterReference>& references) {
    return provider::detail::mapEach<parametersReference>(
        references, [](const ParameterReference& reference) { return toRef(reference); });
}

std::vector<ParameterReference> fromRef(const std::vector<parametersReference>& references) {
    std::vector<ParameterReference> converted;
    converted.reserve(references.size());
    for (const auto& reference : references) {
        // A single missing member drops the whole reference. For example, three inputs of which
        // one has no key give a result of two.
        if (!reference.serviceId || !reference.instanceId || !reference.resourceId || !reference.key) {
            continue;
        }
        converted.push_back({*reference.serviceId, *reference.instanceId, *reference.resourceId,
                            internal::datatypes::fromKey(*reference.key)});
    }
    return converted;
}

}  // namespace kpx::services::ovq::triggernotification
