/*
 * Each Impl holds one Notification_t record and three cache ids fixed by their initialisers; the
 * handle classes answer their getters from it, and builders change the record through state() or
 * replace a getter by overriding it.
 */
#pragma once

// The state behind every Notifications handle and builder: the element record and the ids of
// its cache. Builders override the getters where they read something else.

#include "TriggerNotificationModule/provider/INotification.h"
#include "TriggerNotificationModule/provider/ServiceIdentity.h"

namespace kpx::services::ovq::triggernotification::provider {

class INotification::Impl {
public:
    Impl() = default;
    explicit Impl(const UUID& elementId) : record_(elementId) {}
    explicit Impl(Notification_t record) : record_(std::move(record)) {}
    /// Every attribute read through the other element's getters.
    explicit Impl(const INotification& other);
    virtual ~Impl() = default;

    virtual const UUID& getKey() const { return record_.id; }
    // The braces fill the reference in its own order, service, instance, resource, id, which
    // differs from the order the ids are declared in.
    virtual ElementReference getReference() const { return {serviceId_, instanceId_, resourceId_, record_.id}; }
    virtual const std::string& clientId() const { return record_.clientId; }
    virtual const UUID& id() const { return record_.id; }
    virtual std::uint32_t internalNotificationId() const { return record_.internalNotificationId; }
    virtual bool isConfirmed() const { return record_.isConfirmed; }
    virtual bool isRejected() const { return record_.isRejected; }
    virtual const std::vector<ElementReference>& parameter() const { return record_.parameter; }
    virtual const PresentationStates_t& presentationState() const { return record_.presentationState; }

    const std::uint16_t& serviceId() const noexcept { return serviceId_; }
    const std::uint16_t& instanceId() const noexcept { return instanceId_; }
    const std::uint16_t& resourceId() const noexcept { return resourceId_; }
    // Getters return references into this record, so a change made through it shows in them at
    // once.
    Notification_t& state() noexcept { return record_; }
    const Notification_t& state() const noexcept { return record_; }

private:
    Notification_t record_;
    // No member changes these, so every Impl reports the same service, instance and resource.
    std::uint16_t serviceId_ = kTriggerNotificationServiceId;
    std::uint16_t resourceId_ = kNotificationsResourceId;
    std::uint16_t instanceId_ = kTriggerNotificationInstanceId;
};

}  // namespace kpx::services::ovq::triggernotification::provider
