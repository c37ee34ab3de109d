#pragma once

#include "TriggerNotificationModule/provider/UUID.h"

#include <cstdint>
#include <optional>

namespace kpx::services::ovq::internal::datatypes {

/// Answer of a creation: code 0 created (with the new element's key), 409 key already present.
template <class Cache>
struct KeyResult {
    std::uint16_t code = 0;
    std::optional<UUID> key;
};

}  // namespace kpx::services::ovq::internal::datatypes
