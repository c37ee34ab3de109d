/*
 * Builds a Parameters snapshot: the record is moved into a private Impl that the handle owns, so
 * later changes of the cache do not reach it.
 */
#include "TriggerNotificationModule/provider/Parameter.h"

#include "TriggerNotificationModule/provider/IParameterImpl.h"

namespace kpx::services::ovq::triggernotification::provider {

class Parameter::Impl final : public IParameter::Impl {
public:
    Impl(Parameter_t record, ParametersCache::Impl* cache) : IParameter::Impl(std::move(record)), cache_(cache) {}

private:
    ParametersCache::Impl* cache_;  // the cache the snapshot came from; not owned
};

// The Impl is created through make_unique, so the handle is its only owner and the snapshot moves
// with it.
Parameter::Parameter(Parameter_t record, ParametersCache::Impl* cache)
    : ParameterHandle(std::make_unique<Impl>(std::move(record), cache)) {}

}  // namespace kpx::services::ovq::triggernotification::provider
