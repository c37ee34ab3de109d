#pragma once

// The data resources of the consumed vehicle services: one per consumed field, numbered as
// the field rows of the vehicle service table (kpx/services/VehicleServices.def) number them,
// ACC_NOTIFICATIONS = 0 to TRAVELASSIST_NOTIFICATIONS = 65. A service's resources are
// consecutive. Expanded from the table's field rows.

#include "ConditionCheckerModule/ConditionCheckerService.h"

#include <tq/log/LogStream.h>

#include <cstddef>
#include <cstdint>

namespace qev {

enum class ConditionCheckerServiceResource : std::uint16_t {
#define VEHICLE_FIELD(Svc, svc, SVC, field, Field, FIELD, METHOD, methodId, resource) SVC##_##FIELD = resource,
#include <kpx/services/VehicleServices.def>
};

/// The number of resources; values at or above it name no resource.
inline constexpr std::size_t CONDITION_CHECKER_SERVICE_RESOURCE_COUNT = 0
#define VEHICLE_FIELD(Svc, svc, SVC, field, Field, FIELD, METHOD, methodId, resource) +1
#include <kpx/services/VehicleServices.def>
    ;

/// The resources of one service: `count` consecutive values from `first`.
struct ServiceResourceRange {
    std::size_t first;
    std::size_t count;
};

/// The resources of a service (a service value below CONDITION_CHECKER_SERVICE_COUNT).
ServiceResourceRange resourcesOf(ConditionCheckerService service);

/// The enumerator name ("CLAMPCONTROL_CLAMPS"); a value without one as its decimal number.
tq::log::LogStream& operator<<(tq::log::LogStream& stream, ConditionCheckerServiceResource resource);

}  // namespace qev
