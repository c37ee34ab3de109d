/*
 * Prints services by name in logs: the table's rows expand, in row order, into names looked up by
 * enumerator value; a value at or past the count, say 200, prints as its number.
 */
#include "ConditionCheckerModule/ConditionCheckerService.h"

namespace qev {
namespace {

constexpr const char* SERVICE_NAMES[] = {
#define VEHICLE_SERVICE(Svc, svc, SVC, index, serviceId, access) #SVC,
#include <kpx/services/VehicleServices.def>
};
static_assert(std::size(SERVICE_NAMES) == CONDITION_CHECKER_SERVICE_COUNT);

}  // namespace

tq::log::LogStream& operator<<(tq::log::LogStream& stream, ConditionCheckerService service) {
    const auto value = static_cast<std::size_t>(service);
    if (value < CONDITION_CHECKER_SERVICE_COUNT) {
        return stream << SERVICE_NAMES[value];
    }
    return stream << static_cast<unsigned>(value);
}

}  // namespace qev
