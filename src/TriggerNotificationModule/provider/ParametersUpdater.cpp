/*
 * Builds an overwrite of one stored Parameters element, and unlike the Notifications updater it
 * accepts a null target. With a target, the Impl copies that target's record, the setters change
 * the copy, and apply passes the copy to the cache's replaceElement. Without a target, the record
 * starts as a default one, and each property getter and apply call throwOvqError instead.
 */
#include "TriggerNotificationModule/provider/ParametersUpdater.h"

#include "TriggerNotificationModule/provider/Parameter.h"
#include "TriggerNotificationModule/provider/ParametersInitializer.h"
#include "TriggerNotificationModule/provider/ParametersRemover.h"
#include "TriggerNotificationModule/provider/detail/HandleError.h"

namespace kpx::services::ovq::triggernotification::provider {

class ParametersUpdater::Impl final : public IParameter::Impl {
public:
    // The base is initialized before the members, so copyOf still sees target before it is moved
    // into the member.
    Impl(ParametersCache::Impl& cache, std::shared_ptr<Parameter> target)
        : IParameter::Impl(copyOf(target)), cache(cache), target(std::move(target)) {}

// Overrides each property getter from the .def so that reading through an updater without a target
// fails; id() and name() are not overridden and read the default record.
#define TN_PARAMETER_PROPERTY(attribute, setter, type) \
    const Property<type>& attribute() const override { \
        checkTarget();                                 \
        return IParameter::Impl::attribute();          \
    }
#include "TriggerNotificationModule/provider/ParameterProperties.def"

    void checkTarget() const {
        if (!target) {
            detail::throwOvqError("invalid target");
        }
    }

    ParametersCache::Impl& cache;
    std::shared_ptr<Parameter> target;

private:
    // A null target yields a default Impl instead of a dereference, which postpones the failure to
    // the first checked getter or to apply.
    static IParameter::Impl copyOf(const std::shared_ptr<Parameter>& target) {
        return target ? IParameter::Impl(*target) : IParameter::Impl();
    }
};

ParametersUpdater::ParametersUpdater(ParametersCache::Impl& cache, std::shared_ptr<Parameter> target)
    : ParameterHandle(std::make_unique<Impl>(cache, std::move(target))) {}

internal::datatypes::OperationStatus ParametersUpdater::apply() {
    auto& self = static_cast<Impl&>(impl());
    // The check comes first, so an updater without a target never reaches the cache.
    self.checkTarget();
    return self.cache.replaceElement(self.state());
}

}  // namespace kpx::services::ovq::triggernotification::provider
