/*
 * Pins the member types of several records at compile time and checks how record equality treats
 * those members. Each EqualityCase compares two records built by small helpers that set one or two
 * members, and the parameterized test checks the result against the expected bool. The cases show
 * that members compare as optionals. An absent member equals only another absent one, and present
 * values compare by their own type's operator. So floats follow the IEEE rules and strings compare
 * byte by byte.
 */
#include <ConditionCheckerModule/records/CarBodyRecords.h>
#include <ConditionCheckerModule/records/VehicleRecords.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

namespace {

// The value types the records carry, member by member, as the engine reads them.
static_assert(std::is_same_v<decltype(qev::BasicNotification_TrailerNotifications::value), std::optional<std::uint8_t>>);
static_assert(std::is_same_v<decltype(qev::Damper_Notifications::value), std::optional<std::int32_t>>);
static_assert(std::is_same_v<decltype(qev::ParkingBrake_Notifications::value), std::optional<std::int32_t>>);
static_assert(std::is_same_v<decltype(qev::Odometry_Speeds::timestamp), std::optional<std::uint64_t>>);
static_assert(std::is_same_v<decltype(qev::CarBody_Doors::windowOpeningWidth), std::optional<float>>);
static_assert(std::is_same_v<decltype(qev::CarBody_Doors::type), std::optional<std::uint32_t>>);
static_assert(std::is_same_v<decltype(qev::Immobilizer_Info::vehicleIdentificationNumber), std::optional<std::string>>);
static_assert(std::is_same_v<decltype(qev::ChargingManagementCore_PastErrorInformation::confirmedByUser),
                             std::optional<bool>>);

// name labels the gtest case, and equal runs the comparison only inside the test body.
struct EqualityCase {
    std::string name;
    std::function<bool()> equal;
    bool expected;
};

class RecordEquality : public ::testing::TestWithParam<EqualityCase> {};

TEST_P(RecordEquality, MembersCompareAsOptionalsOfTheirType) {
    EXPECT_EQ(GetParam().expected, GetParam().equal());
}

qev::CarBody_Doors doorWithWidth(std::optional<float> width) {
    qev::CarBody_Doors door;
    door.type = 1;
    door.windowOpeningWidth = width;
    return door;
}

qev::Immobilizer_Info infoWithVin(std::optional<std::string> vin) {
    qev::Immobilizer_Info info;
    info.vehicleIdentificationNumber = std::move(vin);
    return info;
}

qev::ClampControl_Clamps clamp(std::optional<bool> on) {
    qev::ClampControl_Clamps record;
    record.type = 15;
    record.isSwitchedOn = on;
    return record;
}

qev::ACC_Notifications notification(std::optional<std::uint32_t> type, std::optional<std::uint32_t> value) {
    qev::ACC_Notifications record;
    record.type = type;
    record.value = value;
    return record;
}

// A quiet NaN, used where equality must fail even though both doors carry the same value.
const float nan = std::numeric_limits<float>::quiet_NaN();

// 0.0F equals -0.0F because float == treats signed zeros as equal, while NaN is unequal even to
// itself. An empty string is a present value, so it differs from an absent one, and comparison
// continues past a zero byte inside a string.
INSTANTIATE_TEST_SUITE_P(
    Records, RecordEquality,
    ::testing::Values(
        EqualityCase{"AllAbsentEqual", [] { return notification({}, {}) == notification({}, {}); }, true},
        EqualityCase{"AbsentDiffersFromZero", [] { return notification(1, {}) == notification(1, 0u); }, false},
        EqualityCase{"SameValuesEqual", [] { return notification(1, 7u) == notification(1, 7u); }, true},
        EqualityCase{"LastMemberCounts", [] { return notification(1, 7u) == notification(1, 8u); }, false},
        EqualityCase{"AbsentDiffersFromFalse", [] { return clamp({}) == clamp(false); }, false},
        EqualityCase{"FalseDiffersFromTrue", [] { return clamp(false) == clamp(true); }, false},
        EqualityCase{"ZeroEqualsNegativeZero", [] { return doorWithWidth(0.0F) == doorWithWidth(-0.0F); }, true},
        EqualityCase{"NaNEqualsNothingNotEvenItself", [] { return doorWithWidth(nan) == doorWithWidth(nan); }, false},
        EqualityCase{"TextsCompareByCase", [] { return infoWithVin("WVW1") == infoWithVin("wvw1"); }, false},
        EqualityCase{"EmptyTextDiffersFromAbsent", [] { return infoWithVin("") == infoWithVin({}); }, false},
        EqualityCase{"TextsComparePastZeroBytes",
                     [] { return infoWithVin(std::string("A\0B", 3)) == infoWithVin(std::string("A\0C", 3)); }, false}),
    [](const auto& tested) { return tested.param.name; });

// != must be the negation of ==, including for NaN, where == is false and so != is true.
TEST(VehicleRecords, InequalityIsTheOppositeOfEquality) {
    EXPECT_TRUE(doorWithWidth(nan) != doorWithWidth(nan));
    EXPECT_FALSE(doorWithWidth(1.5F) != doorWithWidth(1.5F));
}

}  // namespace
