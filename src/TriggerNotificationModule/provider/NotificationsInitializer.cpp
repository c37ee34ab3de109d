/*
 * Builds one new Notifications element. The Impl holds the record being filled by the setters, a
 * reference to the cache and the owner name. apply hands the record and the owner to the cache's
 * insertElement and returns its KeyResult unchanged. setOwner can be called at any point before
 * apply, and the owner stays empty if it is not called.
 */
#include "TriggerNotificationModule/provider/NotificationsInitializer.h"

#include "TriggerNotificationModule/provider/Notification.h"
#include "TriggerNotificationModule/provider/NotificationsRemover.h"
#include "TriggerNotificationModule/provider/NotificationsUpdater.h"

namespace kpx::services::ovq::triggernotification::provider {

class NotificationsInitializer::Impl final : public INotification::Impl {
public:
    // cache is a reference, so this Impl, and with it the builder, must not outlive the cache it
    // came from.
    Impl(NotificationsCache::Impl& cache, Notification_t record) : INotification::Impl(std::move(record)), cache(cache) {}
    NotificationsCache::Impl& cache;
    std::string owner;
};

NotificationsInitializer::NotificationsInitializer(NotificationsCache::Impl& cache, Notification_t record)
    : NotificationHandle(std::make_unique<Impl>(cache, std::move(record))) {}

internal::datatypes::KeyResult<NotificationsCache> NotificationsInitializer::apply() {
    // impl() yields the base Impl; the downcast holds because the constructor always creates this
    // Impl.
    auto& self = static_cast<Impl&>(impl());
    // Both the record and the owner go to the cache together, so the owner in effect is whatever
    // was set before this call.
    return self.cache.insertElement(self.state(), self.owner);
}

NotificationsInitializer& NotificationsInitializer::setOwner(std::string application) {
    // Returns *this so calls can chain, as in initializer.setOwner(app).apply().
    static_cast<Impl&>(impl()).owner = std::move(application);
    return *this;
}

}  // namespace kpx::services::ovq::triggernotification::provider
