/*
 * Binds the generic cache machinery to the Parameters resource. The traits struct names the
 * record, snapshot, builder, handler, validator, subscription and event types, plus the skeleton
 * hooks. ParametersCache is CacheHandle over those traits and inherits its constructors. Unlike
 * Notifications, a removal that misses keys still reports success. CacheElementOf maps the cache
 * type back to its snapshot type, Parameter.
 */
#pragma once

// The Parameters resource of the offered TriggerNotification service (resource id 1): its
// elements, read as snapshots and changed through builders, and its subscriptions. See
// detail::ElementCache for the threads.

#include "TriggerNotificationModule/provider/IParametersSubscriptionValidator.h"
#include "TriggerNotificationModule/provider/ParametersSubscriptionRecord.h"
#include "TriggerNotificationModule/provider/Parameter_t.h"
#include "TriggerNotificationModule/provider/Result.h"
#include "TriggerNotificationModule/provider/ServiceIdentity.h"
#include "TriggerNotificationModule/provider/detail/CacheHandle.h"

#include <kpx/services/triggernotification/TriggerNotificationSkeleton.h>

#include <memory>

namespace kpx::services::ovq::triggernotification::provider {

// The traits only name these types; ParametersCache.cpp includes the complete builders and
// snapshot before the templates are instantiated.
class IParametersHandler;
class Parameter;
class ParametersCache;
class ParametersInitializer;
class ParametersRemover;
class ParametersUpdater;

// Holds only types, constants and static functions, and is used solely as the template argument
// for ElementCache and CacheHandle.
struct ParametersCacheTraits {
    using Cache = ParametersCache;
    using Record = Parameter_t;
    using Element = Parameter;
    using Initializer = ParametersInitializer;
    using Updater = ParametersUpdater;
    using Remover = ParametersRemover;
    using SubscriptionRecord = ParametersSubscriptionRecord;
    using Handler = IParametersHandler;
    using Validator = IParametersSubscriptionValidator;
    using Event = services::triggernotification::datatypes::ParametersEvent;
    using Skeleton = services::triggernotification::skeleton::TriggerNotificationSkeleton;

    static constexpr std::uint16_t kResourceId = kParametersResourceId;
    /// A removal that finds some key absent still answers 0.
    static constexpr bool kAbsentKeyOnRemoveIsNotFound = false;

    // Defined in ParametersCache.cpp; each one picks the Parameters member of the skeleton.
    static Skeleton::Event<Event>& multicast(Skeleton& skeleton);
    static Skeleton::Event<Event>* unicast(Skeleton& skeleton, std::uint8_t group);
    // Converts a shared snapshot to the service's external ParametersElement.
    static services::triggernotification::datatypes::ParametersElement toExtern(
        const std::shared_ptr<Element>& element);
};

// Final and without members of its own; all behaviour comes from CacheHandle over the traits
// above.
class ParametersCache final : public detail::CacheHandle<ParametersCacheTraits> {
public:
    using CacheHandle::CacheHandle;
};

}  // namespace kpx::services::ovq::triggernotification::provider

namespace kpx::services::ovq::internal::datatypes {
// Lets code that knows only the cache type find its element type, here Parameter.
template <>
struct CacheElementOf<triggernotification::provider::ParametersCache> {
    using type = triggernotification::provider::Parameter;
};
}  // namespace kpx::services::ovq::internal::datatypes
