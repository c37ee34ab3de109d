// The atoms of the condition notation on stored content: which element an atom reads, what an
// absent element or member gives, how each member type compares, and what binding atoms bind.

#include "ConditionCheckerModule/ConditionTable.h"
#include "ConditionCheckerModule/SwitchOnOffChecker.h"
#include "ConditionCheckerModule/testsupport/SwitchOnOffCheckerProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using qev::SwitchOnOffChecker;
using qev::conditions::Accessor;
using qev::conditions::Atom;
using qev::conditions::AtomKind;
using qev::conditions::Binding;
using qev::testing::SwitchOnOffCheckerProbe;
using Resource = qev::ConditionCheckerServiceResource;
using Op = SwitchOnOffChecker::ComparisonOperator;
template <typename T>
using Opt = std::optional<T>;

Atom keyed(Accessor accessor, std::uint32_t key, Op op, std::int64_t reference) {
    return {AtomKind::KEYED, accessor, static_cast<std::uint8_t>(op), Binding::NONE, key, reference, 0.0f};
}
Atom keyedFloat(Accessor accessor, std::uint32_t key, Op op, float reference) {
    return {AtomKind::KEYED, accessor, static_cast<std::uint8_t>(op), Binding::NONE, key, 0, reference};
}
Atom anyElement(Accessor accessor, Op op, std::int64_t reference) {
    return {AtomKind::ANY_ELEMENT, accessor, static_cast<std::uint8_t>(op), Binding::NONE, 0, reference, 0.0f};
}

/// Content of a resource whose records are (key, value) pairs: `type` and `value`.
template <typename Record, typename V>
std::function<void(SwitchOnOffChecker&)> typeValues(std::vector<std::pair<Opt<std::uint32_t>, Opt<V>>> elements) {
    return [elements](SwitchOnOffChecker& checker) {
        auto records = std::make_shared<std::vector<Record>>();
        for (const auto& [type, value] : elements) {
            Record record;
            record.type = type;
            record.value = value;
            records->push_back(record);
        }
        checker.update(qev::RecordResource<Record>::value, records);
    };
}

std::function<void(SwitchOnOffChecker&)> doors(std::vector<std::pair<Opt<std::uint32_t>, Opt<bool>>> elements) {
    return [elements](SwitchOnOffChecker& checker) {
        auto records = std::make_shared<std::vector<qev::CarBody_Doors>>();
        for (const auto& [type, opened] : elements) {
            qev::CarBody_Doors record;
            record.type = type;
            record.isDoorOpened = opened;
            records->push_back(record);
        }
        checker.update(Resource::CARBODY_DOORS, records);
    };
}

std::function<void(SwitchOnOffChecker&)> nothing() {
    return [](SwitchOnOffChecker&) {};
}

struct AtomCase {
    std::string name;
    std::function<void(SwitchOnOffChecker&)> content;
    Atom atom;
    bool expected;
};

void PrintTo(const AtomCase& c, std::ostream* out) { *out << c.name; }

class FieldAccessor : public ::testing::TestWithParam<AtomCase> {
protected:
    SwitchOnOffChecker checker;
    SwitchOnOffCheckerProbe probe{checker};  // no lists: updates only store
};

TEST_P(FieldAccessor, AnswersAsTheNotationDefines) {
    ASSERT_TRUE(checker.initialize());
    GetParam().content(checker);
    EXPECT_EQ(GetParam().expected, SwitchOnOffCheckerProbe::evaluateAtom(checker, GetParam().atom));
}

using A = Accessor;
using Lane = qev::LaneAssist_Notifications;
const float SIX_AND_A_BIT = std::nextafter(6.0f, 7.0f);
const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Atoms, FieldAccessor,
    ::testing::Values(
        AtomCase{"OnlyTheFirstElementOfTheKeyCountsEvenWithoutTheMember",
                 typeValues<Lane, std::uint32_t>({{1, {}}, {1, 11}}),
                 keyed(A::get_laneAssist_notifications__type_value, 1, Op::EQUAL, 11), false},
        AtomCase{"TheFirstElementOfTheKeyIsRead", typeValues<Lane, std::uint32_t>({{1, 11}, {1, {}}}),
                 keyed(A::get_laneAssist_notifications__type_value, 1, Op::EQUAL, 11), true},
        AtomCase{"AnElementWithoutKeyIsNeverChosen", typeValues<Lane, std::uint32_t>({{{}, 11}, {1, 3}}),
                 keyed(A::get_laneAssist_notifications__type_value, 1, Op::EQUAL, 11), false},
        AtomCase{"NotEqualOnEmptyContentIsFalse", nothing(),
                 keyed(A::get_laneAssist_notifications__type_value, 1, Op::NOT_EQUAL, 11), false},
        AtomCase{"NotEqualWithoutTheElementIsFalse", typeValues<Lane, std::uint32_t>({{2, 4}}),
                 keyed(A::get_laneAssist_notifications__type_value, 1, Op::NOT_EQUAL, 11), false},
        AtomCase{"NotEqualWithoutTheMemberIsFalse", typeValues<Lane, std::uint32_t>({{1, {}}}),
                 keyed(A::get_laneAssist_notifications__type_value, 1, Op::NOT_EQUAL, 11), false},
        AtomCase{"NotEqualOfAnotherValueIsTrue", typeValues<Lane, std::uint32_t>({{1, 4}}),
                 keyed(A::get_laneAssist_notifications__type_value, 1, Op::NOT_EQUAL, 11), true},
        AtomCase{"AnOperatorBeyondTheFourIsFalse", typeValues<Lane, std::uint32_t>({{1, 4}}),
                 keyed(A::get_laneAssist_notifications__type_value, 1, static_cast<Op>(4), 11), false},
        AtomCase{"SignedMembersCompareSigned", typeValues<qev::ParkingBrake_Notifications, std::int32_t>({{1, -1}}),
                 keyed(A::get_parkingBrake_notifications__type_value, 1, Op::LESS_THAN, 0), true},
        AtomCase{"UnsignedMembersCompareUnsigned",
                 typeValues<qev::Chassis_Notifications, std::uint32_t>({{1, 4294967295u}}),
                 keyed(A::get_chassis_notifications__type_value, 1, Op::GREATER_THAN, 0), true},
        AtomCase{"EightBitMembersReachTheirTop",
                 typeValues<qev::BasicNotification_TrailerNotifications, std::uint8_t>({{0, 255}}),
                 keyed(A::get_basicNotification_trailerNotifications__type_value, 0, Op::GREATER_THAN, 254), true},
        AtomCase{"AFloatEqualToTheReferenceIsNotAbove", typeValues<qev::Odometry_Speeds, float>({{1, 6.0f}}),
                 keyedFloat(A::get_odometry_speeds__type_value, 1, Op::GREATER_THAN, 6.0f), false},
        AtomCase{"TheNextFloatIsAbove", typeValues<qev::Odometry_Speeds, float>({{1, SIX_AND_A_BIT}}),
                 keyedFloat(A::get_odometry_speeds__type_value, 1, Op::GREATER_THAN, 6.0f), true},
        AtomCase{"ANaNIsNotAbove", typeValues<qev::Odometry_Speeds, float>({{1, NOT_A_NUMBER}}),
                 keyedFloat(A::get_odometry_speeds__type_value, 1, Op::GREATER_THAN, 6.0f), false},
        AtomCase{"ANaNIsUnequal", typeValues<qev::Odometry_Speeds, float>({{1, NOT_A_NUMBER}}),
                 keyedFloat(A::get_odometry_speeds__type_value, 1, Op::NOT_EQUAL, 6.0f), true},
        AtomCase{"TrueIsAboveFalse", doors({{1, true}}),
                 keyed(A::get_carBody_doors__type_isDoorOpened, 1, Op::GREATER_THAN, false), true},
        AtomCase{"TrueIsNotBelowTrue", doors({{1, true}}),
                 keyed(A::get_carBody_doors__type_isDoorOpened, 1, Op::LESS_THAN, true), false},
        AtomCase{"AnyElementFindsKeyZero",
                 typeValues<qev::ChargingManagementCore_Notifications, std::uint32_t>({{0, 3}}),
                 anyElement(A::get_chargingManagementCore_notifications__value, Op::EQUAL, 3), true},
        AtomCase{"AnyElementSkipsAMatchWithoutKey",
                 typeValues<qev::ChargingManagementCore_Notifications, std::uint32_t>({{{}, 3}, {7, 4}}),
                 anyElement(A::get_chargingManagementCore_notifications__value, Op::EQUAL, 3), false},
        AtomCase{"AnyElementFindsALaterElementWithBoth",
                 typeValues<qev::ChargingManagementCore_Notifications, std::uint32_t>({{{}, 3}, {7, {}}, {9, 3}}),
                 anyElement(A::get_chargingManagementCore_notifications__value, Op::EQUAL, 3), true},
        AtomCase{"AnyElementOnEmptyContentFindsNothing", nothing(),
                 anyElement(A::get_chargingManagementCore_notifications__value, Op::NOT_EQUAL, 3), false},
        AtomCase{"AnyElementWithAnOperatorBeyondTheFourFindsNothing",
                 typeValues<qev::ChargingManagementCore_Notifications, std::uint32_t>({{1, 3}}),
                 anyElement(A::get_chargingManagementCore_notifications__value, static_cast<Op>(9), 3), false}),
    [](const auto& info) { return info.param.name; });

// The lids of 0xA800 bind the element of the first open rear lid, else of the first open front
// lid, else nothing; the door atoms leave the key as the lids set it.
struct HatchCase {
    std::string name;
    std::vector<std::tuple<Opt<std::uint32_t>, Opt<bool>, Opt<bool>>> hatches;  // elementId, rear lid, front lid
    bool doorOpen;
    Opt<std::uint32_t> bound;
};

void PrintTo(const HatchCase& c, std::ostream* out) { *out << c.name; }

class LidBinding : public ::testing::TestWithParam<HatchCase> {};

TEST_P(LidBinding, TakesTheFirstOpenRearLidElseTheFirstOpenFrontLid) {
    SwitchOnOffChecker checker;
    ASSERT_TRUE(checker.initialize());
    doors({{2, GetParam().doorOpen}})(checker);
    auto hatches = std::make_shared<std::vector<qev::CarBody_HatchesAndTraps>>();
    for (const auto& [elementId, rear, front] : GetParam().hatches) {
        qev::CarBody_HatchesAndTraps hatch;
        hatch.elementId = elementId;
        hatch.isRearLidOpened = rear;
        hatch.isFrontLidContactOpened = front;
        hatches->push_back(hatch);
    }
    checker.update(Resource::CARBODY_HATCHESANDTRAPS, hatches);
    EXPECT_EQ(GetParam().bound, SwitchOnOffCheckerProbe::boundElementKey0xA800(checker));
    EXPECT_EQ(GetParam().doorOpen || GetParam().bound.has_value(),
              SwitchOnOffCheckerProbe::isSwitchedOn(checker, 0xA800));
}

INSTANTIATE_TEST_SUITE_P(
    Hatches, LidBinding,
    ::testing::Values(HatchCase{"RearLidFirst", {{3, false, true}, {4, true, false}, {7, false, true}}, false, 4},
                      HatchCase{"FrontLidWhenNoRearLid", {{3, false, false}, {7, false, true}}, false, 7},
                      HatchCase{"NeitherBindsNothing", {{3, false, false}}, false, {}},
                      HatchCase{"AnOpenDoorStillBindsTheRearLid", {{5, true, false}}, true, 5},
                      HatchCase{"ElementsWithoutIdAreNotFound", {{{}, true, true}}, true, {}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
