/*
 * Supplies the Parameters-specific hooks of the traits: which skeleton events to send on and how
 * to convert a snapshot to the external element. It also explicitly instantiates the generic
 * ElementCache and CacheHandle for these traits. Their template bodies come from the Impl headers
 * included here, so they are compiled once in this file.
 */
#include "TriggerNotificationModule/provider/ParametersCache.h"

#include "TriggerNotificationModule/provider/ElementConversion.h"
#include "TriggerNotificationModule/provider/Parameter.h"
#include "TriggerNotificationModule/provider/ParametersInitializer.h"
#include "TriggerNotificationModule/provider/ParametersRemover.h"
#include "TriggerNotificationModule/provider/ParametersUpdater.h"
#include "TriggerNotificationModule/provider/detail/CacheHandleImpl.h"
#include "TriggerNotificationModule/provider/detail/ElementCacheImpl.h"

namespace kpx::services::ovq::triggernotification::provider {

using Traits = ParametersCacheTraits;

// Returns the skeleton's single Parameters multicast event by reference.
Traits::Skeleton::Event<Traits::Event>& Traits::multicast(Skeleton& skeleton) { return skeleton.ParametersMulticast; }

// Returns the unicast event for one subscriber group as a pointer, taken as is from the skeleton.
Traits::Skeleton::Event<Traits::Event>* Traits::unicast(Skeleton& skeleton, std::uint8_t group) {
    return skeleton.ParametersUnicastOfGroup(group);
}

// Delegates the conversion to parameterFromInternToExtern.
services::triggernotification::datatypes::ParametersElement Traits::toExtern(const std::shared_ptr<Element>& element) {
    return parameterFromInternToExtern(element);
}

namespace detail {
// These instantiations need the complete Parameter and builder types, hence the includes above;
// other files link against them.
template class ElementCache<ParametersCacheTraits>;
template class CacheHandle<ParametersCacheTraits>;
}  // namespace detail

}  // namespace kpx::services::ovq::triggernotification::provider
