/*
 * Builds an element record from any handle or builder, reading every attribute through its virtual
 * getters.
 */
#include "TriggerNotificationModule/provider/INotificationImpl.h"

namespace kpx::services::ovq::triggernotification::provider {

// Only the record is copied; the cache ids keep their defaults.
INotification::Impl::Impl(const INotification& other) {
    record_.id = other.id();
    record_.internalNotificationId = other.internalNotificationId();
    record_.clientId = other.clientId();
    record_.isConfirmed = other.isConfirmed();
    record_.presentationState = other.presentationState();
    record_.isRejected = other.isRejected();
    record_.parameter = other.parameter();
}

}  // namespace kpx::services::ovq::triggernotification::provider
