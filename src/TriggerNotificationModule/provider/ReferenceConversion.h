#pragma once

// Parameter references between the provider records and the service interface.

#include "TriggerNotificationModule/provider/Reference.h"
#include "TriggerNotificationModule/provider/UUID.h"

#include <kpx/services/triggernotification/TriggerNotificationDatatypes.h>

#include <vector>

namespace kpx::services::ovq::triggernotification {

using ParameterReference = internal::datatypes::Reference<internal::datatypes::UUID>;

/// All four members present.
services::triggernotification::datatypes::parametersReference toRef(const ParameterReference& reference);
std::vector<services::triggernotification::datatypes::parametersReference> toRef(
    const std::vector<ParameterReference>& references);
/// A reference that lacks its key or one of its ids is left out, so the result may be shorter.
std::vector<ParameterReference> fromRef(
    const std::vector<services::triggernotification::datatypes::parametersReference>& references);

}  // namespace kpx::services::ovq::triggernotification
