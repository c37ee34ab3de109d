#pragma once

// Elements of the caches in the form the service's clients read them, for get answers and
// events.

#include "TriggerNotificationModule/provider/INotification.h"
#include "TriggerNotificationModule/provider/IParameter.h"

#include <kpx/services/triggernotification/TriggerNotificationDatatypes.h>

#include <memory>
#include <vector>

namespace kpx::services::ovq::triggernotification::provider {

class Notification;
class Parameter;

/// Every member but parameter (present only with at least one reference) and the two
/// reserved ones.
services::triggernotification::datatypes::NotificationsElement notificationFromInternToExtern(
    const std::shared_ptr<Notification>& element);
/// Id and name always; each value or unit exactly when it holds a value.
services::triggernotification::datatypes::ParametersElement parameterFromInternToExtern(
    const std::shared_ptr<Parameter>& element);
std::vector<services::triggernotification::datatypes::NotificationsElement> notificationsFromInternToExtern(
    const std::vector<std::shared_ptr<Notification>>& elements);
std::vector<services::triggernotification::datatypes::ParametersElement> parametersFromInternToExtern(
    const std::vector<std::shared_ptr<Parameter>>& elements);

/// Order by key.
bool operator<(const INotification& a, const INotification& b);
bool operator<(const IParameter& a, const IParameter& b);

}  // namespace kpx::services::ovq::triggernotification::provider
