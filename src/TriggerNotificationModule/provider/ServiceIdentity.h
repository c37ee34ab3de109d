#pragma once

// The ids every element of the offered TriggerNotification service carries.

#include <cstdint>

namespace kpx::services::ovq::triggernotification::provider {

constexpr std::uint16_t kTriggerNotificationServiceId = 0x6059;
constexpr std::uint16_t kTriggerNotificationInstanceId = 1;
constexpr std::uint16_t kNotificationsResourceId = 0;
constexpr std::uint16_t kParametersResourceId = 1;

}  // namespace kpx::services::ovq::triggernotification::provider
