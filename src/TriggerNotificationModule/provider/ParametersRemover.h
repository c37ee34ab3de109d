#pragma once

#include "TriggerNotificationModule/provider/ParametersCache.h"
#include "TriggerNotificationModule/provider/detail/RemoverBase.h"

namespace kpx::services::ovq::triggernotification::provider {

/// Removes Parameters elements; apply answers 0 also when some key had no element.
class ParametersRemover final : public detail::RemoverBase<ParametersCacheTraits> {
public:
    using RemoverBase::RemoverBase;
};

}  // namespace kpx::services::ovq::triggernotification::provider
