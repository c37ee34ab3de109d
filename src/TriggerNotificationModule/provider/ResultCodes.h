#pragma once

// The result codes of the TriggerNotification service's element operations, numbered like HTTP
// status codes, and of its subscriptions.

#include <cstdint>

namespace kpx::services::ovq::triggernotification::provider {

constexpr std::uint16_t kDone = 0;
constexpr std::uint16_t kForbidden = 403;
constexpr std::uint16_t kNotFound = 404;
constexpr std::uint16_t kConflict = 409;
constexpr std::uint16_t kInternalFailure = 500;
/// An unsubscription that removed something.
constexpr std::uint16_t kUnsubscribed = 2;
constexpr std::uint16_t kSubscriptionRefused = 0xFFFF;

}  // namespace kpx::services::ovq::triggernotification::provider
