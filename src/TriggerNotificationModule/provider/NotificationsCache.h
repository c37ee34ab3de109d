/*
 * Binds the generic cache machinery to the Notifications resource. The traits struct names the
 * record, snapshot, builder, handler, validator, subscription and event types, plus the skeleton
 * hooks. NotificationsCache is CacheHandle over those traits and inherits its constructors without
 * adding anything. CacheElementOf maps the cache type back to its snapshot type for generic code
 * in internal::datatypes.
 */
#pragma once

// The Notifications resource of the offered TriggerNotification service (resource id 0): its
// elements, read as snapshots and changed through builders, and its subscriptions. See
// detail::ElementCache for the threads.

#include "TriggerNotificationModule/provider/INotificationsSubscriptionValidator.h"
#include "TriggerNotificationModule/provider/NotificationsSubscriptionRecord.h"
#include "TriggerNotificationModule/provider/Notification_t.h"
#include "TriggerNotificationModule/provider/Result.h"
#include "TriggerNotificationModule/provider/ServiceIdentity.h"
#include "TriggerNotificationModule/provider/detail/CacheHandle.h"

#include <kpx/services/triggernotification/TriggerNotificationSkeleton.h>

#include <memory>

namespace kpx::services::ovq::triggernotification::provider {

class INotificationsHandler;
class Notification;
class NotificationsCache;
class NotificationsInitializer;
class NotificationsRemover;
class NotificationsUpdater;

// Holds only types, constants and static functions, and is used solely as the template argument
// for ElementCache and CacheHandle.
struct NotificationsCacheTraits {
    using Cache = NotificationsCache;
    using Record = Notification_t;
    using Element = Notification;
    using Initializer = NotificationsInitializer;
    using Updater = NotificationsUpdater;
    using Remover = NotificationsRemover;
    using SubscriptionRecord = NotificationsSubscriptionRecord;
    using Handler = INotificationsHandler;
    using Validator = INotificationsSubscriptionValidator;
    using Event = services::triggernotification::datatypes::NotificationsEvent;
    using Skeleton = services::triggernotification::skeleton::TriggerNotificationSkeleton;

    static constexpr std::uint16_t kResourceId = kNotificationsResourceId;
    /// A removal that finds some key absent answers 404.
    static constexpr bool kAbsentKeyOnRemoveIsNotFound = true;

    // Defined in NotificationsCache.cpp; each one picks the Notifications member of the skeleton.
    static Skeleton::Event<Event>& multicast(Skeleton& skeleton);
    static Skeleton::Event<Event>* unicast(Skeleton& skeleton, std::uint8_t group);
    // Converts a shared snapshot to the service's external NotificationsElement.
    static services::triggernotification::datatypes::NotificationsElement toExtern(
        const std::shared_ptr<Element>& element);
};

// Final and without members of its own; all behaviour comes from CacheHandle over the traits
// above.
class NotificationsCache final : public detail::CacheHandle<NotificationsCacheTraits> {
public:
    using CacheHandle::CacheHandle;
};

}  // namespace kpx::services::ovq::triggernotification::provider

namespace kpx::services::ovq::internal::datatypes {
// Lets code that knows only the cache type find its element type, here Notification.
template <>
struct CacheElementOf<triggernotification::provider::NotificationsCache> {
    using type = triggernotification::provider::Notification;
};
}  // namespace kpx::services::ovq::internal::datatypes
