#pragma once

// The consumed vehicle services, numbered as the rows of the vehicle service table
// (kpx/services/VehicleServices.def) number them: alphabetical order, ACC = 0 to
// TRAVELASSIST = 47. The enumerators are expanded from the table's service rows.

#include <tq/log/LogStream.h>

#include <cstddef>
#include <cstdint>

namespace qev {

enum class ConditionCheckerService : std::uint8_t {
#define VEHICLE_SERVICE(Svc, svc, SVC, index, serviceId, access) SVC = index,
#include <kpx/services/VehicleServices.def>
};

/// The number of consumed services; values at or above it name no service.
inline constexpr std::size_t CONDITION_CHECKER_SERVICE_COUNT = 0
#define VEHICLE_SERVICE(Svc, svc, SVC, index, serviceId, access) +1
#include <kpx/services/VehicleServices.def>
    ;

/// The enumerator name ("CLAMPCONTROL"); a value without one as its decimal number.
tq::log::LogStream& operator<<(tq::log::LogStream& stream, ConditionCheckerService service);

}  // namespace qev
