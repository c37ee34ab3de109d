#pragma once

#include "TriggerNotificationModule/provider/OperationStatus.h"
#include "TriggerNotificationModule/provider/ParametersCache.h"
#include "TriggerNotificationModule/provider/detail/ParameterHandle.h"
#include "TriggerNotificationModule/provider/detail/ParameterSetters.h"

#include <memory>

namespace kpx::services::ovq::triggernotification::provider {

class Parameter;

/// Overwrites one stored Parameters element: starts as a copy of its target, apply replaces
/// the stored element with the same id whole. Without a target, apply and the getters of the
/// values and units throw "OVQ runtime_error: invalid target". Keeps a plain pointer to its
/// cache, which it must not outlive. Movable, not copyable.
class ParametersUpdater final : public detail::ParameterHandle, public detail::ParameterSetters<ParametersUpdater> {
public:
    class Impl;
    ParametersUpdater(ParametersCache::Impl& cache, std::shared_ptr<Parameter> target);

    /// 0, or 404 when no element with the updater's id is stored.
    internal::datatypes::OperationStatus apply();

private:
    friend class detail::ParameterSetters<ParametersUpdater>;
    Parameter_t& builderRecord() { return impl().state(); }
};

}  // namespace kpx::services::ovq::triggernotification::provider
