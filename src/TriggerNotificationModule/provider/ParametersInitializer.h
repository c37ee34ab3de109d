#pragma once

#include "TriggerNotificationModule/provider/KeyResult.h"
#include "TriggerNotificationModule/provider/ParametersCache.h"
#include "TriggerNotificationModule/provider/detail/ParameterHandle.h"
#include "TriggerNotificationModule/provider/detail/ParameterSetters.h"

namespace kpx::services::ovq::triggernotification::provider {

/// Builds one new Parameters element; apply stores it. Keeps a plain pointer to its cache,
/// which it must not outlive. Movable, not copyable.
class ParametersInitializer final : public detail::ParameterHandle,
                                       public detail::ParameterSetters<ParametersInitializer> {
public:
    class Impl;
    ParametersInitializer(ParametersCache::Impl& cache, Parameter_t record);

    /// The application that creates the element (as the platform authenticated it); it alone
    /// may change or delete the element. Empty unless set.
    ParametersInitializer& setOwner(std::string application);

    /// 0 and the key, or 409 without a key when the key is stored already.
    internal::datatypes::KeyResult<ParametersCache> apply();

private:
    friend class detail::ParameterSetters<ParametersInitializer>;
    Parameter_t& builderRecord() { return impl().state(); }
};

}  // namespace kpx::services::ovq::triggernotification::provider
