/*
 * Converts the provider's cache elements, held by shared pointer, into the datatypes structures
 * the service's clients receive. The single-element functions copy each attribute across, and the
 * list functions hand those functions to mapEach for each element of the input. The two less-than
 * operators compare elements by key alone.
 */
#include "TriggerNotificationModule/provider/ElementConversion.h"

#include "TriggerNotificationModule/provider/Notification.h"
#include "TriggerNotificationModule/provider/Parameter.h"
#include "TriggerNotificationModule/provider/ReferenceConversion.h"
#include "TriggerNotificationModule/provider/detail/MapEach.h"

namespace kpx::services::ovq::triggernotification::provider {

namespace datatypes = services::triggernotification::datatypes;

namespace {

// Keeps emptiness: an empty internal optional gives an empty external one, otherwise the held
// value is static_cast to the external type.
template <class External, class Internal>
std::optional<External> present(const std::optional<Internal>& value) {
    if (!value) {
        return std::nullopt;
    }
    return static_cast<External>(*value);
}

}  // namespace

// The element must not be null; it is dereferenced without a check.
datatypes::NotificationsElement notificationFromInternToExtern(const std::shared_ptr<Notification>& element) {
    datatypes::NotificationsElement external;
    external.id = internal::datatypes::toKey(element->id());
    external.internalNotificationId = element->internalNotificationId();
    external.clientId = element->clientId();
    external.isConfirmed = element->isConfirmed();
    external.presentationState =
        static_cast<datatypes::DT_TriggerNotification_notifications_presentationState>(element->presentationState());
    external.isRejected = element->isRejected();
    // With no references the optional member stays unset rather than holding an empty list.
    if (!element->parameter().empty()) {
        external.parameter = toRef(element->parameter());
    }
    return external;
}

datatypes::ParametersElement parameterFromInternToExtern(const std::shared_ptr<Parameter>& element) {
    datatypes::ParametersElement external;
    external.id = internal::datatypes::toKey(element->id());
    external.name = element->name();
// Expands once per entry of ParameterProperties.def, copying each property's optional value
// through present into the matching external member.
#define TN_PARAMETER_PROPERTY(attribute, setter, type) \
    external.attribute = present<decltype(external.attribute)::value_type>(element->attribute().value());
#include "TriggerNotificationModule/provider/ParameterProperties.def"
    return external;
}

std::vector<datatypes::NotificationsElement> notificationsFromInternToExtern(
    const std::vector<std::shared_ptr<Notification>>& elements) {
    return detail::mapEach<datatypes::NotificationsElement>(elements, notificationFromInternToExtern);
}

std::vector<datatypes::ParametersElement> parametersFromInternToExtern(
    const std::vector<std::shared_ptr<Parameter>>& elements) {
    return detail::mapEach<datatypes::ParametersElement>(elements, parameterFromInternToExtern);
}

// Elements with equal ids are equivalent here even when their other attributes differ.
bool operator<(const INotification& a, const INotification& b) { return a.getKey() < b.getKey(); }
bool operator<(const IParameter& a, const IParameter& b) { return a.getKey() < b.getKey(); }

}  // namespace kpx::services::ovq::triggernotification::provider
