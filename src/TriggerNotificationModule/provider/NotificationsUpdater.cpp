/*
 * Builds an overwrite of one stored Notifications element. The Impl starts as a copy of the target
 * snapshot's record, the setters change that copy, and apply passes it to the cache's
 * replaceElement. replaceElement answers 0, or 404 when no element with the copy's id is stored.
 */
#include "TriggerNotificationModule/provider/NotificationsUpdater.h"

#include "TriggerNotificationModule/provider/Notification.h"
#include "TriggerNotificationModule/provider/NotificationsInitializer.h"
#include "TriggerNotificationModule/provider/NotificationsRemover.h"

namespace kpx::services::ovq::triggernotification::provider {

class NotificationsUpdater::Impl final : public INotification::Impl {
public:
    // target is dereferenced to copy its record, so it must not be null here; the copy is made
    // before target is moved into the member.
    Impl(NotificationsCache::Impl& cache, std::shared_ptr<Notification> target)
        : INotification::Impl(*target), cache(cache), target(std::move(target)) {}
    NotificationsCache::Impl& cache;
    std::shared_ptr<Notification> target;
};

NotificationsUpdater::NotificationsUpdater(NotificationsCache::Impl& cache, std::shared_ptr<Notification> target)
    : NotificationHandle(std::make_unique<Impl>(cache, std::move(target))) {}

internal::datatypes::OperationStatus NotificationsUpdater::apply() {
    auto& self = static_cast<Impl&>(impl());
    // The stored element is picked by the id in the copied record, not by the target pointer.
    return self.cache.replaceElement(self.state());
}

}  // namespace kpx::services::ovq::triggernotification::provider
