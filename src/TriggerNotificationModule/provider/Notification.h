#pragma once

#include "TriggerNotificationModule/provider/NotificationsCache.h"
#include "TriggerNotificationModule/provider/detail/NotificationHandle.h"

namespace kpx::services::ovq::triggernotification::provider {

/// A snapshot of one Notifications element: a private copy of its record, unchanged by later
/// changes of the cache. Movable, not copyable.
class Notification final : public detail::NotificationHandle {
public:
    class Impl;
    Notification(Notification_t record, NotificationsCache::Impl* cache);
};

}  // namespace kpx::services::ovq::triggernotification::provider
