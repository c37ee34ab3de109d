#pragma once

#include "TriggerNotificationModule/provider/NotificationsCache.h"
#include "TriggerNotificationModule/provider/OperationStatus.h"
#include "TriggerNotificationModule/provider/detail/NotificationHandle.h"
#include "TriggerNotificationModule/provider/detail/NotificationSetters.h"

#include <memory>

namespace kpx::services::ovq::triggernotification::provider {

class Notification;

/// Overwrites one stored Notifications element: starts as a copy of its target, apply replaces
/// the stored element with the same id whole. Keeps a plain pointer to its cache, which it
/// must not outlive. Movable, not copyable.
class NotificationsUpdater final : public detail::NotificationHandle,
                                   public detail::NotificationSetters<NotificationsUpdater> {
public:
    class Impl;
    NotificationsUpdater(NotificationsCache::Impl& cache, std::shared_ptr<Notification> target);

    /// 0, or 404 when no element with the updater's id is stored.
    internal::datatypes::OperationStatus apply();

private:
    friend class detail::NotificationSetters<NotificationsUpdater>;
    Notification_t& builderRecord() { return impl().state(); }
};

}  // namespace kpx::services::ovq::triggernotification::provider
