#pragma once

#include "CoreModule/Parameter.h"

#include <cstdint>
#include <memory>

namespace kpx::services::ovq::triggernotification::provider {
class Parameter;
}

namespace qev {

/// The core's parameter for one notification from a client's parameter element: the members
/// the element has set, units by their (shared) numbers. A missing element gives a parameter
/// that carries only the notification id.
Parameter parametersMapper(const std::shared_ptr<kpx::services::ovq::triggernotification::provider::Parameter>& element,
                           std::uint32_t notificationId);

}  // namespace qev
