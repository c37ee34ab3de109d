#pragma once

#include "TriggerNotificationModule/provider/KeyResult.h"
#include "TriggerNotificationModule/provider/NotificationsCache.h"
#include "TriggerNotificationModule/provider/detail/NotificationHandle.h"
#include "TriggerNotificationModule/provider/detail/NotificationSetters.h"

namespace kpx::services::ovq::triggernotification::provider {

/// Builds one new Notifications element; apply stores it. Keeps a plain pointer to its cache,
/// which it must not outlive. Movable, not copyable.
class NotificationsInitializer final : public detail::NotificationHandle,
                                       public detail::NotificationSetters<NotificationsInitializer> {
public:
    class Impl;
    NotificationsInitializer(NotificationsCache::Impl& cache, Notification_t record);

    /// The application that creates the element (as the platform authenticated it); it alone
    /// may change or delete the element. Empty unless set.
    NotificationsInitializer& setOwner(std::string application);

    /// 0 and the key, or 409 without a key when the key is stored already.
    internal::datatypes::KeyResult<NotificationsCache> apply();

private:
    friend class detail::NotificationSetters<NotificationsInitializer>;
    Notification_t& builderRecord() { return impl().state(); }
};

}  // namespace kpx::services::ovq::triggernotification::provider
