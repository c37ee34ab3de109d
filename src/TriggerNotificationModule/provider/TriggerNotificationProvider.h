#pragma once

// The offered TriggerNotification service: owns its skeleton and its two element caches,
// offers the service on start and withdraws it on stop. Built by the provider factory
// (Ovq::getProviderFactory). A handle owning one shared Impl: movable, not copyable.
//
// Threads: create, start, stop and destruction on the owner's thread; stop before destroying,
// so that no method call runs while the provider goes. The caches are thread-safe.

#include "TriggerNotificationModule/provider/IOvqLogger.h"
#include "TriggerNotificationModule/provider/NotificationsCache.h"
#include "TriggerNotificationModule/provider/ParametersCache.h"

#include <kpx/services/triggernotification/TriggerNotificationSkeleton.h>

#include <cstdint>
#include <memory>

namespace kpx::services::ovq::triggernotification::provider {

class TriggerNotificationProvider {
public:
    class Impl;

    explicit TriggerNotificationProvider(std::shared_ptr<Impl> impl);
    TriggerNotificationProvider(TriggerNotificationProvider&& other) noexcept;
    TriggerNotificationProvider& operator=(TriggerNotificationProvider&& other) noexcept;
    TriggerNotificationProvider(const TriggerNotificationProvider&) = delete;
    TriggerNotificationProvider& operator=(const TriggerNotificationProvider&) = delete;
    virtual ~TriggerNotificationProvider();

    const std::uint16_t& serviceId() const;
    const std::uint16_t& instanceId() const;
    /// Offers the service. Throws std::runtime_error "Parameters is not configured" or
    /// "Notifications is not configured" (in this order) when a cache lacks its handler or
    /// validator; the service is not offered then.
    void start();
    /// Withdraws the offer and ends method processing; the caches keep their contents.
    void stop();
    ParametersCache& getParameters();
    NotificationsCache& getNotifications();

    /// Whether the handle holds an Impl (a moved-from one does not).
    explicit operator bool() const noexcept { return impl_ != nullptr; }

private:
    Impl& impl() const;
    std::shared_ptr<Impl> impl_;
};

class TriggerNotificationProvider::Impl {
public:
    using Skeleton = services::triggernotification::skeleton::TriggerNotificationSkeleton;

    Impl(std::shared_ptr<Skeleton> skeleton, internal::datatypes::IOvqLogger& logger);

    const std::uint16_t& instanceId() const noexcept { return instanceId_; }
    void start();
    void stop();
    ParametersCache& getParameters() noexcept { return parameters_; }
    NotificationsCache& getNotifications() noexcept { return notifications_; }

private:
    // Declared so that the Notifications cache goes first, then the Parameters cache, then the
    // skeleton.
    const std::uint16_t instanceId_ = kTriggerNotificationInstanceId;
    internal::datatypes::IOvqLogger& logger_;
    std::shared_ptr<Skeleton> skeleton_;
    ParametersCache parameters_;
    NotificationsCache notifications_;
};

}  // namespace kpx::services::ovq::triggernotification::provider
