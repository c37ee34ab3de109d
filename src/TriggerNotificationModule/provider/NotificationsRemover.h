#pragma once

#include "TriggerNotificationModule/provider/NotificationsCache.h"
#include "TriggerNotificationModule/provider/detail/RemoverBase.h"

namespace kpx::services::ovq::triggernotification::provider {

/// Removes Notifications elements; apply answers 404 when some key had no element (those
/// found are removed all the same).
class NotificationsRemover final : public detail::RemoverBase<NotificationsCacheTraits> {
public:
    using RemoverBase::RemoverBase;
};

}  // namespace kpx::services::ovq::triggernotification::provider
