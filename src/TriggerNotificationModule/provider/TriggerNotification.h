#pragma once

// The offered TriggerNotification service as the provider factory knows it.

#include "TriggerNotificationModule/provider/IOvqLogger.h"
#include "TriggerNotificationModule/provider/TriggerNotificationProvider.h"

#include <string>

namespace kpx::services::ovq::triggernotification {

struct TriggerNotification final {
    using ProviderType = provider::TriggerNotificationProvider;

    /// The skeleton (event-driven, one method thread), the provider with its two empty caches,
    /// and the skeleton's reference to the provider.
    static ProviderType createProvider(internal::datatypes::IOvqLogger& logger, const std::string& instanceSpecifier);
};

}  // namespace kpx::services::ovq::triggernotification
