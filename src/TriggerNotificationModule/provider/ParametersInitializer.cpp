/*
 * Builds one new Parameters element. The Impl holds the record filled by the setters, a reference
 * to the cache and the owner name. apply hands the record and the owner to the cache's
 * insertElement and returns its KeyResult unchanged. The owner stays empty unless setOwner is
 * called before apply.
 */
#include "TriggerNotificationModule/provider/ParametersInitializer.h"

#include "TriggerNotificationModule/provider/Parameter.h"
#include "TriggerNotificationModule/provider/ParametersRemover.h"
#include "TriggerNotificationModule/provider/ParametersUpdater.h"

namespace kpx::services::ovq::triggernotification::provider {

class ParametersInitializer::Impl final : public IParameter::Impl {
public:
    // cache is a reference, so this Impl, and with it the builder, must not outlive the cache it
    // came from.
    Impl(ParametersCache::Impl& cache, Parameter_t record) : IParameter::Impl(std::move(record)), cache(cache) {}
    ParametersCache::Impl& cache;
    std::string owner;
};

ParametersInitializer::ParametersInitializer(ParametersCache::Impl& cache, Parameter_t record)
    : ParameterHandle(std::make_unique<Impl>(cache, std::move(record))) {}

internal::datatypes::KeyResult<ParametersCache> ParametersInitializer::apply() {
    // impl() yields the base Impl; the downcast holds because the constructor always creates this
    // Impl.
    auto& self = static_cast<Impl&>(impl());
    return self.cache.insertElement(self.state(), self.owner);
}

ParametersInitializer& ParametersInitializer::setOwner(std::string application) {
    // Returns *this so calls can chain, as in initializer.setOwner(app).apply().
    static_cast<Impl&>(impl()).owner = std::move(application);
    return *this;
}

}  // namespace kpx::services::ovq::triggernotification::provider
