#pragma once

#include <cstdint>

namespace kpx::services::ovq::internal::datatypes {

/// Answer of a subscription validator: 0 accepts the subscription.
struct SubscriptionStatus {
    std::uint16_t code = 0;
};

}  // namespace kpx::services::ovq::internal::datatypes
