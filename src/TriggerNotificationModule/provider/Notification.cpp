/*
 * Builds a Notifications snapshot: the record is moved into a private Impl that the handle owns,
 * so later changes of the cache do not reach it.
 */
#include "TriggerNotificationModule/provider/Notification.h"

#include "TriggerNotificationModule/provider/INotificationImpl.h"

namespace kpx::services::ovq::triggernotification::provider {

class Notification::Impl final : public INotification::Impl {
public:
    Impl(Notification_t record, NotificationsCache::Impl* cache) : INotification::Impl(std::move(record)), cache_(cache) {}

private:
    NotificationsCache::Impl* cache_;  // the cache the snapshot came from; not owned
};

// The Impl is created through make_unique, so the handle is its only owner and the snapshot moves
// with it.
Notification::Notification(Notification_t record, NotificationsCache::Impl* cache)
    : NotificationHandle(std::make_unique<Impl>(std::move(record), cache)) {}

}  // namespace kpx::services::ovq::triggernotification::provider
