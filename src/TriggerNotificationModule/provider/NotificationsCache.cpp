/*
 * Supplies the Notifications-specific hooks of the traits: which skeleton events to send on and
 * how to convert a snapshot to the external element. It also explicitly instantiates the generic
 * ElementCache and CacheHandle for these traits. Their template bodies come from the Impl headers
 * included here, so they are compiled once in this file. Other files that include only
 * NotificationsCache.h link against these definitions.
 */
#include "TriggerNotificationModule/provider/NotificationsCache.h"

#include "TriggerNotificationModule/provider/ElementConversion.h"
#include "TriggerNotificationModule/provider/Notification.h"
#include "TriggerNotificationModule/provider/NotificationsInitializer.h"
#include "TriggerNotificationModule/provider/NotificationsRemover.h"
#include "TriggerNotificationModule/provider/NotificationsUpdater.h"
#include "TriggerNotificationModule/provider/detail/CacheHandleImpl.h"
#include "TriggerNotificationModule/provider/detail/ElementCacheImpl.h"

namespace kpx::services::ovq::triggernotification::provider {

using Traits = NotificationsCacheTraits;

// Returns the skeleton's single Notifications multicast event by reference.
Traits::Skeleton::Event<Traits::Event>& Traits::multicast(Skeleton& skeleton) { return skeleton.NotificationsMulticast; }

// Returns the unicast event for one subscriber group as a pointer, taken as is from the skeleton.
Traits::Skeleton::Event<Traits::Event>* Traits::unicast(Skeleton& skeleton, std::uint8_t group) {
    return skeleton.NotificationsUnicastOfGroup(group);
}

// Delegates the conversion to notificationFromInternToExtern, which works on the shared snapshot.
services::triggernotification::datatypes::NotificationsElement Traits::toExtern(const std::shared_ptr<Element>& element) {
    return notificationFromInternToExtern(element);
}

namespace detail {
// The explicit instantiations must see the complete Notification and builder types, which is why
// their headers are included above.
template class ElementCache<NotificationsCacheTraits>;
template class CacheHandle<NotificationsCacheTraits>;
}  // namespace detail

}  // namespace kpx::services::ovq::triggernotification::provider
