/*
 * Gives NotificationHandle its bodies. The constructor takes ownership of an Impl. The move
 * operations and the destructor are defaulted here, where INotification::Impl is a complete type,
 * so the header can hold a unique_ptr to it without its definition. Every getter first goes
 * through impl(), which refuses a moved-from handle, and then returns what the Impl's getter of
 * the same name returns.
 */
#include "TriggerNotificationModule/provider/detail/NotificationHandle.h"

#include "TriggerNotificationModule/provider/INotificationImpl.h"
#include "TriggerNotificationModule/provider/detail/HandleError.h"

namespace kpx::services::ovq::triggernotification::provider::detail {

NotificationHandle::NotificationHandle(std::unique_ptr<INotification::Impl> impl) : impl_(std::move(impl)) {}
NotificationHandle::NotificationHandle(NotificationHandle&&) noexcept = default;
NotificationHandle& NotificationHandle::operator=(NotificationHandle&&) noexcept = default;
NotificationHandle::~NotificationHandle() = default;

// checkedImpl turns a null impl_, as left after a move, into "OVQ runtime_error: empty handle".
// Each getter below therefore fails with that one error instead of dereferencing null.
INotification::Impl& NotificationHandle::impl() const { return checkedImpl(impl_); }

const INotification::UUID& NotificationHandle::getKey() const { return impl().getKey(); }
INotification::ElementReference NotificationHandle::getReference() const { return impl().getReference(); }
const INotification::UUID& NotificationHandle::id() const { return impl().id(); }
std::uint32_t NotificationHandle::internalNotificationId() const { return impl().internalNotificationId(); }
const std::string& NotificationHandle::clientId() const { return impl().clientId(); }
bool NotificationHandle::isConfirmed() const { return impl().isConfirmed(); }
const PresentationStates_t& NotificationHandle::presentationState() const { return impl().presentationState(); }
bool NotificationHandle::isRejected() const { return impl().isRejected(); }
const std::vector<INotification::ElementReference>& NotificationHandle::parameter() const {
    return impl().parameter();
}

}  // namespace kpx::services::ovq::triggernotification::provider::detail
