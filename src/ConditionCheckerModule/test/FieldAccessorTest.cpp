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

// Builds the aggregate positionally: kind, accessor, the operator as a byte, no binding, the key,
// an integer reference and a float reference left at 0.
Atom keyed(Accessor accessor, std::uint32_t key, Op op, std::int64_t reference) {
    return {AtomKind::KEYED, accessor, static_cast<std::uint8_t>(op), Binding::NONE, key, reference, 0.0f};
}
// Same as keyed but with the reference in the float slot and the integer one at 0, for float
// members such as the speed value.
Atom keyedFloat(Accessor accessor, std::uint32_t key, Op op, float reference) {
    return {AtomKind::KEYED, accessor, static_cast<std::uint8_t>(op), Binding::NONE, key, 0, reference};
}
// Passes 0 for the key, since this kind matches on any element.
Atom anyElement(Accessor accessor, Op op, std::int64_t reference) {
    return {AtomKind::ANY_ELEMENT, accessor, static_cast<std::uint8_t>(op), Binding::NONE, 0, reference, 0.0f};
}

/// Content of the resource of Record: one element per (key, member) pair, its other members
/// absent.
template <typename Record, typename Key, typename Member>
std::function<void(SwitchOnOffChecker&)> content(Key Record::*key, Member Record::*member,
                                                 std::vector<std::pair<Key, Member>> elements) {
    // Captures the elements by value, so a case can be built in the instantiation list and run
    // later. Each call makes a fresh vector and sets only the key and the member through the
    // member pointers; a {} in a pair gives that member its default, which the cases use for an
    // absent value. The vector is then stored under the resource that RecordResource maps Record
    // to.
    return [=](SwitchOnOffChecker& checker) {
        auto records = std::make_shared<std::vector<Record>>();
        for (const auto& [k, m] : elements) {
            Record record;
            record.*key = k;
            record.*member = m;
            records->push_back(record);
        }
        checker.update(qev::RecordResource<Record>::value, records);
    };
}

// Stores nothing, so the atom sees a resource that never received content.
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
    // Must stay declared after checker, since the probe is built on it.
    SwitchOnOffCheckerProbe probe{checker};  // no lists: updates only store
};

// initialize must succeed before content is stored. The probe then evaluates the one atom directly
// against what is stored, without any row or list.
TEST_P(FieldAccessor, AnswersAsTheNotationDefines) {
    ASSERT_TRUE(checker.initialize());
    GetParam().content(checker);
    EXPECT_EQ(GetParam().expected, SwitchOnOffCheckerProbe::evaluateAtom(checker, GetParam().atom));
}

using A = Accessor;
using Lane = qev::LaneAssist_Notifications;
using Brake = qev::ParkingBrake_Notifications;
using Chassis = qev::Chassis_Notifications;
using Trailer = qev::BasicNotification_TrailerNotifications;
using Speeds = qev::Odometry_Speeds;
using Doors = qev::CarBody_Doors;
using Charging = qev::ChargingManagementCore_Notifications;
// The smallest float above 6.0f, so the case shows GREATER_THAN deciding at full float precision,
// with no tolerance.
const float SIX_AND_A_BIT = std::nextafter(6.0f, 7.0f);
// Under IEEE rules every comparison with NaN is false except not-equal; the cases expect exactly
// that.
const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();

// Cases cover, in turn, which element a keyed atom reads, NOT_EQUAL with something absent,
// operator values past the four defined, signed, unsigned, eight-bit, float and bool members, and
// how any-element atoms skip elements lacking a key or member.
INSTANTIATE_TEST_SUITE_P(
    Atoms, FieldAccessor,
    ::testing::Values(
        AtomCase{"OnlyTheFirstElementOfTheKeyCountsEvenWithoutTheMember",
                 content(&Lane::type, &Lane::value, {{1, {}}, {1, 11}}),
                 keyed(A::get_laneAssist_notifications__type_value, 1, Op::EQUAL, 11), false},
        AtomCase{"TheFirstElementOfTheKeyIsRead", content(&Lane::type, &Lane::value, {{1, 11}, {1, {}}}),
                 keyed(A::get_laneAssist_notifications__type_value, 1, Op::EQUAL, 11), true},
        AtomCase{"AnElementWithoutKeyIsNeverChosen", content(&Lane::type, &Lane::value, {{{}, 11}, {1, 3}}),
                 keyed(A::get_laneAssist_notifications__type_value, 1, Op::EQUAL, 11), false},
        AtomCase{"NotEqualOnEmptyContentIsFalse", nothing(),
                 keyed(A::get_laneAssist_notifications__type_value, 1, Op::NOT_EQUAL, 11), false},
        AtomCase{"NotEqualWithoutTheElementIsFalse", content(&Lane::type, &Lane::value, {{2, 4}}),
                 keyed(A::get_laneAssist_notifications__type_value, 1, Op::NOT_EQUAL, 11), false},
        AtomCase{"NotEqualWithoutTheMemberIsFalse", content(&Lane::type, &Lane::value, {{1, {}}}),
                 keyed(A::get_laneAssist_notifications__type_value, 1, Op::NOT_EQUAL, 11), false},
        AtomCase{"NotEqualOfAnotherValueIsTrue", content(&Lane::type, &Lane::value, {{1, 4}}),
                 keyed(A::get_laneAssist_notifications__type_value, 1, Op::NOT_EQUAL, 11), true},
        AtomCase{"AnOperatorBeyondTheFourIsFalse", content(&Lane::type, &Lane::value, {{1, 4}}),
                 keyed(A::get_laneAssist_notifications__type_value, 1, static_cast<Op>(4), 11), false},
        AtomCase{"SignedMembersCompareSigned", content(&Brake::type, &Brake::value, {{1, -1}}),
                 keyed(A::get_parkingBrake_notifications__type_value, 1, Op::LESS_THAN, 0), true},
        AtomCase{"UnsignedMembersCompareUnsigned", content(&Chassis::type, &Chassis::value, {{1, 4294967295u}}),
                 keyed(A::get_chassis_notifications__type_value, 1, Op::GREATER_THAN, 0), true},
        AtomCase{"EightBitMembersReachTheirTop", content(&Trailer::type, &Trailer::value, {{0, 255}}),
                 keyed(A::get_basicNotification_trailerNotifications__type_value, 0, Op::GREATER_THAN, 254), true},
        AtomCase{"AFloatEqualToTheReferenceIsNotAbove", content(&Speeds::type, &Speeds::value, {{1, 6.0f}}),
                 keyedFloat(A::get_odometry_speeds__type_value, 1, Op::GREATER_THAN, 6.0f), false},
        AtomCase{"TheNextFloatIsAbove", content(&Speeds::type, &Speeds::value, {{1, SIX_AND_A_BIT}}),
                 keyedFloat(A::get_odometry_speeds__type_value, 1, Op::GREATER_THAN, 6.0f), true},
        AtomCase{"ANaNIsNotAbove", content(&Speeds::type, &Speeds::value, {{1, NOT_A_NUMBER}}),
                 keyedFloat(A::get_odometry_speeds__type_value, 1, Op::GREATER_THAN, 6.0f), false},
        AtomCase{"ANaNIsUnequal", content(&Speeds::type, &Speeds::value, {{1, NOT_A_NUMBER}}),
                 keyedFloat(A::get_odometry_speeds__type_value, 1, Op::NOT_EQUAL, 6.0f), true},
        AtomCase{"TrueIsAboveFalse", content(&Doors::type, &Doors::isDoorOpened, {{1, true}}),
                 keyed(A::get_carBody_doors__type_isDoorOpened, 1, Op::GREATER_THAN, false), true},
        AtomCase{"TrueIsNotBelowTrue", content(&Doors::type, &Doors::isDoorOpened, {{1, true}}),
                 keyed(A::get_carBody_doors__type_isDoorOpened, 1, Op::LESS_THAN, true), false},
        AtomCase{"AnyElementFindsKeyZero", content(&Charging::type, &Charging::value, {{0, 3}}),
                 anyElement(A::get_chargingManagementCore_notifications__value, Op::EQUAL, 3), true},
        AtomCase{"AnyElementSkipsAMatchWithoutKey", content(&Charging::type, &Charging::value, {{{}, 3}, {7, 4}}),
                 anyElement(A::get_chargingManagementCore_notifications__value, Op::EQUAL, 3), false},
        AtomCase{"AnyElementFindsALaterElementWithBoth",
                 content(&Charging::type, &Charging::value, {{{}, 3}, {7, {}}, {9, 3}}),
                 anyElement(A::get_chargingManagementCore_notifications__value, Op::EQUAL, 3), true},
        AtomCase{"AnyElementOnEmptyContentFindsNothing", nothing(),
                 anyElement(A::get_chargingManagementCore_notifications__value, Op::NOT_EQUAL, 3), false},
        AtomCase{"AnyElementWithAnOperatorBeyondTheFourFindsNothing",
                 content(&Charging::type, &Charging::value, {{1, 3}}),
                 anyElement(A::get_chargingManagementCore_notifications__value, static_cast<Op>(9), 3), false}),
    [](const auto& tested) { return tested.param.name; });

// The lids of 0xA800 bind the element of the first open rear lid, else of the first open front
// lid, else nothing; the door atoms leave the key as the lids set it.
struct HatchCase {
    std::string name;
    std::vector<std::tuple<Opt<std::uint32_t>, Opt<bool>, Opt<bool>>> hatches;  // elementId, rear lid, front lid
    bool doorOpen;
    // Element id the lids should bind; empty when none does.
    Opt<std::uint32_t> bound;
};

void PrintTo(const HatchCase& c, std::ostream* out) { *out << c.name; }

class LidBinding : public ::testing::TestWithParam<HatchCase> {};

TEST_P(LidBinding, TakesTheFirstOpenRearLidElseTheFirstOpenFrontLid) {
    SwitchOnOffChecker checker;
    ASSERT_TRUE(checker.initialize());
    // The door element of type 2 is stored before the hatches, so the hatch update sees the door
    // state of this case.
    content(&Doors::type, &Doors::isDoorOpened, {{2, GetParam().doorOpen}})(checker);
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
    // 0xA800 is expected on exactly when the door is open or a lid element is bound, as in
    // ElementsWithoutIdAreNotFound: it is on through the door while no key is bound.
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
    [](const auto& tested) { return tested.param.name; });

// Each call replaces the module content and reads the binding afterwards. Module 2 wins over 3 as
// the first with request 1, element id 0 still binds, and with no request 1 the earlier binding is
// dropped rather than kept.
TEST(LightButtonBinding, FollowsEveryEvaluationOfItsAtom) {
    SwitchOnOffChecker checker;
    ASSERT_TRUE(checker.initialize());
    using Module = qev::ExteriorLight_LightButtonModules;
    // Sets only elementId and popUpRequest on each module; the other members stay absent.
    auto modules = [&](std::vector<std::pair<Opt<std::uint32_t>, Opt<std::uint32_t>>> requests) {
        content(&Module::elementId, &Module::popUpRequest, std::move(requests))(checker);
        return SwitchOnOffCheckerProbe::boundElementKey0xA6D6(checker);
    };
    EXPECT_EQ(Opt<std::uint32_t>(2), modules({{1, 4}, {2, 1}, {3, 1}}));
    EXPECT_EQ(Opt<std::uint32_t>(0), modules({{0, 1}}));
    EXPECT_EQ(Opt<std::uint32_t>(), modules({{2, 3}}));
}

}  // namespace
