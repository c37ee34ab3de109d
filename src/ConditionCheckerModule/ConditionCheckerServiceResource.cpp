/*
 * Names resources in logs and finds each service's resources. Both arrays expand from the table's
 * field rows in resource order; the per-service ranges are computed at compile time, and a check
 * on one service's known range breaks the build if the table's order changes.
 */
#include "ConditionCheckerModule/ConditionCheckerServiceResource.h"

#include <array>

namespace qev {
namespace {

constexpr const char* RESOURCE_NAMES[] = {
#define VEHICLE_FIELD(Svc, svc, SVC, field, Field, FIELD, METHOD, methodId, resource) #SVC "_" #FIELD,
#include <kpx/services/VehicleServices.def>
};
static_assert(std::size(RESOURCE_NAMES) == CONDITION_CHECKER_SERVICE_RESOURCE_COUNT);

// The service of each resource, in resource order.
constexpr std::size_t RESOURCE_SERVICES[] = {
#define VEHICLE_FIELD(Svc, svc, SVC, field, Field, FIELD, METHOD, methodId, resource) \
    static_cast<std::size_t>(ConditionCheckerService::SVC),
#include <kpx/services/VehicleServices.def>
};

constexpr std::array<ServiceResourceRange, CONDITION_CHECKER_SERVICE_COUNT> makeRanges() {
    std::array<ServiceResourceRange, CONDITION_CHECKER_SERVICE_COUNT> ranges{};
    // Walking down from the last resource, each visit overwrites `first`, so it ends at the
    // service's lowest resource while `count` tallies them: resources 7, 8, 9 of one service give
    // first 7, count 3; a service without fields stays at zero.
    for (std::size_t resource = CONDITION_CHECKER_SERVICE_RESOURCE_COUNT; resource-- > 0;) {
        auto& range = ranges[RESOURCE_SERVICES[resource]];
        range.first = resource;
        ++range.count;
    }
    return ranges;
}

constexpr auto SERVICE_RESOURCES = makeRanges();

static_assert(SERVICE_RESOURCES[static_cast<std::size_t>(ConditionCheckerService::BASICNOTIFICATION)].first ==
                  static_cast<std::size_t>(ConditionCheckerServiceResource::BASICNOTIFICATION_STEERINGCOLUMNLOCKNOTIFICATIONS) &&
              SERVICE_RESOURCES[static_cast<std::size_t>(ConditionCheckerService::BASICNOTIFICATION)].count == 5);

}  // namespace

ServiceResourceRange resourcesOf(ConditionCheckerService service) {
    return SERVICE_RESOURCES[static_cast<std::size_t>(service)];
}

tq::log::LogStream& operator<<(tq::log::LogStream& stream, ConditionCheckerServiceResource resource) {
    const auto value = static_cast<std::size_t>(resource);
    if (value < CONDITION_CHECKER_SERVICE_RESOURCE_COUNT) {
        return stream << RESOURCE_NAMES[value];
    }
    return stream << static_cast<unsigned>(value);
}

}  // namespace qev
