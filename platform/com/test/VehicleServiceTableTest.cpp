/*
 * Checks the table of service interfaces known to the bus: how many services and fields it has,
 * that the ids are distinct, its first and last entries, and exact-name lookup of a service, of a
 * field and of the field's sample type. It also checks that the generated data types hold optional
 * members of the declared types and named enumerations over std::uint32_t, and compare member by
 * member.
 */
#include <ara/com/internal/ServiceInterface.h>

#include <kpx/services/carbody/CarBodyProxy.h>
#include <kpx/services/odometry/OdometryProxy.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace {

using ara::com::internal::findServiceInterface;
using ara::com::internal::knownServiceInterfaces;

TEST(VehicleServiceTable, TheBusKnowsEveryServiceAndFieldOfTheTable) {
    const auto& services = knownServiceInterfaces();
    std::size_t fields = 0;
    std::set<std::uint16_t> ids;
    for (const auto& service : services) {
        fields += service.fields.size();
        ids.insert(service.serviceId);
    }
    EXPECT_EQ(48u, services.size());
    EXPECT_EQ(66u, fields);
    // As many distinct ids as services means no two services share an id.
    EXPECT_EQ(48u, ids.size());
    EXPECT_EQ("ACC", services.front().name);
    EXPECT_EQ("TravelAssist", services.back().name);

    const auto* odometry = findServiceInterface("Odometry");
    ASSERT_NE(nullptr, odometry);
    EXPECT_EQ(0x6017, odometry->serviceId);
    ASSERT_NE(nullptr, odometry->findField("speeds"));
    EXPECT_EQ(std::type_index(typeid(std::vector<kpx::services::odometry::datatypes::DT_speeds_struct>)),
              odometry->findField("speeds")->sampleType);
    // Lookup is by exact, case-sensitive name: "Speeds" and "Carbody" find nothing.
    EXPECT_EQ(nullptr, odometry->findField("Speeds"));
    EXPECT_EQ(nullptr, findServiceInterface("Carbody"));
}

TEST(VehicleServiceTable, DataTypesCarryOptionalMembersInTableOrderWithNamedEnumerations) {
    using namespace kpx::services::carbody::datatypes;
    DT_doors_struct door;
    // The enumeration is assigned 7 by cast, a value the test does not take from its named values.
    door.type = static_cast<DT_CarBody_doors_type>(7);
    door.windowOpeningWidth = 0.0F;
    static_assert(std::is_same_v<decltype(door.type)::value_type, DT_CarBody_doors_type>);
    static_assert(std::is_same_v<std::underlying_type_t<DT_CarBody_doors_type>, std::uint32_t>);
    static_assert(std::is_same_v<decltype(door.windowOpeningWidth)::value_type, float>);
    static_assert(std::is_same_v<decltype(DT_hatchesAndTraps_struct::slidingRoofOpeningWidth)::value_type, std::uint32_t>);
    static_assert(std::is_same_v<decltype(kpx::services::odometry::datatypes::DT_speeds_struct::timestamp)::value_type,
                                 std::uint64_t>);

    DT_doors_struct other = door;
    EXPECT_EQ(door, other);
    // Float == treats -0.0F and 0.0F as equal, so the structs still compare equal.
    other.windowOpeningWidth = -0.0F;
    EXPECT_EQ(door, other);
    // door never set isDoorOpened, so an empty member against false makes the structs differ.
    other.isDoorOpened = false;
    EXPECT_NE(door, other);
}

}  // namespace
