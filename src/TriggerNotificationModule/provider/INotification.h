#pragma once

#include "TriggerNotificationModule/provider/Notification_t.h"
#include "TriggerNotificationModule/provider/Reference.h"
#include "TriggerNotificationModule/provider/UUID.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kpx::services::ovq::triggernotification::provider {

/// Read access to one Notifications element: a snapshot handle or a builder.
class INotification {
public:
    class Impl;
    using UUID = internal::datatypes::UUID;
    using ElementReference = internal::datatypes::Reference<UUID>;

    virtual ~INotification() = default;
    /// The element's id.
    virtual const UUID& getKey() const = 0;
    /// {service id, instance id, resource id, id}.
    virtual ElementReference getReference() const = 0;
    virtual const UUID& id() const = 0;
    virtual std::uint32_t internalNotificationId() const = 0;
    virtual const std::string& clientId() const = 0;
    virtual bool isConfirmed() const = 0;
    virtual const PresentationStates_t& presentationState() const = 0;
    virtual bool isRejected() const = 0;
    virtual const std::vector<ElementReference>& parameter() const = 0;
};

}  // namespace kpx::services::ovq::triggernotification::provider
