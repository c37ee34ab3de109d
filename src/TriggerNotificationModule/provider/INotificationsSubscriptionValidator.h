/*
 * Names the subscription validator of the Notifications cache as the shared template bound to that
 * cache.
 */
#pragma once

#include "TriggerNotificationModule/provider/detail/SubscriptionValidator.h"

namespace kpx::services::ovq::triggernotification::provider {

class NotificationsCache;
using INotificationsSubscriptionValidator = detail::SubscriptionValidator<NotificationsCache>;

}  // namespace kpx::services::ovq::triggernotification::provider
