#pragma once

// Base of the Notifications handles and builders: owns one Impl and forwards the getters to
// it. Movable, not copyable; a moved-from handle throws "OVQ runtime_error: empty handle".

#include "TriggerNotificationModule/provider/INotification.h"

#include <memory>

namespace kpx::services::ovq::triggernotification::provider::detail {

class NotificationHandle : public INotification {
public:
    NotificationHandle(NotificationHandle&&) noexcept;
    NotificationHandle& operator=(NotificationHandle&&) noexcept;
    NotificationHandle(const NotificationHandle&) = delete;
    NotificationHandle& operator=(const NotificationHandle&) = delete;
    ~NotificationHandle() override;

    const UUID& getKey() const final;
    ElementReference getReference() const final;
    const UUID& id() const final;
    std::uint32_t internalNotificationId() const final;
    const std::string& clientId() const final;
    bool isConfirmed() const final;
    const PresentationStates_t& presentationState() const final;
    bool isRejected() const final;
    const std::vector<ElementReference>& parameter() const final;

protected:
    explicit NotificationHandle(std::unique_ptr<INotification::Impl> impl);
    INotification::Impl& impl() const;

private:
    std::unique_ptr<INotification::Impl> impl_;
};

}  // namespace kpx::services::ovq::triggernotification::provider::detail
