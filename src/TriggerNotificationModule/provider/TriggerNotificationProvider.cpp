/*
 * Implements the provider handle and its Impl. Each handle method checks that an Impl is held and
 * forwards to it. The Impl offers the service only once both caches are configured. Service and
 * instance ids come from the service constants, not from the skeleton.
 */
#include "TriggerNotificationModule/provider/TriggerNotificationProvider.h"

#include "TriggerNotificationModule/provider/detail/HandleError.h"

#include <stdexcept>

namespace kpx::services::ovq::triggernotification::provider {

TriggerNotificationProvider::TriggerNotificationProvider(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
TriggerNotificationProvider::TriggerNotificationProvider(TriggerNotificationProvider&& other) noexcept
    : impl_(std::move(other.impl_)) {}
TriggerNotificationProvider& TriggerNotificationProvider::operator=(TriggerNotificationProvider&& other) noexcept {
    impl_ = std::move(other.impl_);
    return *this;
}
TriggerNotificationProvider::~TriggerNotificationProvider() = default;

// Every forwarding call passes through here, so a moved-from handle throws the OVQ error "empty
// handle" instead of dereferencing a null pointer.
TriggerNotificationProvider::Impl& TriggerNotificationProvider::impl() const {
    if (!impl_) {
        detail::throwOvqError("empty handle");
    }
    return *impl_;
}

// Returns a reference to a function-local constant, which stays valid for the program's lifetime,
// independent of any Impl.
const std::uint16_t& TriggerNotificationProvider::serviceId() const {
    static constexpr std::uint16_t id = kTriggerNotificationServiceId;
    return id;
}
const std::uint16_t& TriggerNotificationProvider::instanceId() const { return impl().instanceId(); }
void TriggerNotificationProvider::start() { impl().start(); }
void TriggerNotificationProvider::stop() { impl().stop(); }
ParametersCache& TriggerNotificationProvider::getParameters() { return impl().getParameters(); }
NotificationsCache& TriggerNotificationProvider::getNotifications() { return impl().getNotifications(); }

TriggerNotificationProvider::Impl::Impl(std::shared_ptr<Skeleton> skeleton, internal::datatypes::IOvqLogger& logger)
    : logger_(logger), skeleton_(skeleton), parameters_(skeleton, logger), notifications_(skeleton, logger) {}

// Both checks run before OfferService, so the service is offered only after each cache has a
// handler and a validator; the Parameters cache is checked first.
void TriggerNotificationProvider::Impl::start() {
    if (!parameters_.impl().configured()) {
        throw std::runtime_error("Parameters is not configured");
    }
    if (!notifications_.impl().configured()) {
        throw std::runtime_error("Notifications is not configured");
    }
    skeleton_->OfferService();
}

void TriggerNotificationProvider::Impl::stop() { skeleton_->StopOfferService(); }

}  // namespace kpx::services::ovq::triggernotification::provider
