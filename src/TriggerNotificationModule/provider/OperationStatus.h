#pragma once

#include <cstdint>

namespace kpx::services::ovq::internal::datatypes {

/// Answer of an update or removal: code 0 done, 404 element not found.
struct OperationStatus {
    std::uint16_t code = 0;
};

}  // namespace kpx::services::ovq::internal::datatypes
