#pragma once

#include "TriggerNotificationModule/provider/ParametersCache.h"
#include "TriggerNotificationModule/provider/detail/ParameterHandle.h"

namespace kpx::services::ovq::triggernotification::provider {

/// A snapshot of one Parameters element: a private copy of its record, unchanged by later
/// changes of the cache. Movable, not copyable.
class Parameter final : public detail::ParameterHandle {
public:
    class Impl;
    Parameter(Parameter_t record, ParametersCache::Impl* cache);
};

}  // namespace kpx::services::ovq::triggernotification::provider
