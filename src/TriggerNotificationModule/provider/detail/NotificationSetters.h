/*
 * Gives the Notifications builders their chainable setters through the curiously recurring
 * template pattern. A builder derives from NotificationSetters of itself and supplies
 * builderRecord(). Each public setter passes a pointer to a Notification_t member, and the value,
 * to set(). set() casts this object to the builder, writes that member of the builder's record and
 * returns the builder.
 */
#pragma once

// The setters of the Notifications builders; each writes the builder's own record and
// returns the builder, so that calls chain.

#include "TriggerNotificationModule/provider/INotificationImpl.h"

#include <string>
#include <utility>
#include <vector>

namespace kpx::services::ovq::triggernotification::provider::detail {

template <class Builder>
class NotificationSetters {
public:
    Builder& setClientId(std::string value) { return set(&Notification_t::clientId, std::move(value)); }
    Builder& setId(const INotification::UUID& value) { return set(&Notification_t::id, value); }
    Builder& setInternalNotificationId(std::uint32_t value) {
        return set(&Notification_t::internalNotificationId, value);
    }
    Builder& setIsConfirmed(bool value) { return set(&Notification_t::isConfirmed, value); }
    Builder& setIsRejected(bool value) { return set(&Notification_t::isRejected, value); }
    Builder& setParameter(std::vector<INotification::ElementReference> value) {
        return set(&Notification_t::parameter, std::move(value));
    }
    Builder& setPresentationState(PresentationStates_t value) { return set(&Notification_t::presentationState, value); }

private:
    // A pointer to member lets one body serve every field. The value is forwarded, so the string
    // and vector setters move their by-value argument into the record rather than copying it a
    // second time.
    template <class Member, class Value>
    Builder& set(Member Notification_t::*member, Value&& value) {
        auto& builder = static_cast<Builder&>(*this);
        builder.builderRecord().*member = std::forward<Value>(value);
        return builder;
    }
};

}  // namespace kpx::services::ovq::triggernotification::provider::detail
