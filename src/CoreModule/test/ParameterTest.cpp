/*
 * Unit tests for the Parameter value type: equality over every member, assignment, defaults,
 * printing and unit texts. plain() supplies the four members every parameter has and leaves all
 * optional ones empty. Each equality case changes one or both sides from there and is checked in
 * both operand orders. The cases hinge on std::optional: an absent member differs from a present
 * empty or zero one, and present floats compare by IEEE rules.
 */
#include "CoreModule/Parameter.h"

#include <tq/testing/Printed.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <limits>

namespace {

using qev::Parameter;
using tq::testing::printed;

// 0xA013 is 40979 in decimal, the notificationId the print tests expect.
Parameter plain() {
    Parameter p;
    p.notificationId = 0xA013;
    p.id = "3f0e6a36-8d1e-4c53-9a4f-0c3d5e7f9a1b";
    p.name = "speed";
    p.position = 1;
    return p;
}

// what names the case and, once its non-alphanumeric characters become underscores, also serves as
// its test name. Each change function is applied to its own copy of plain().
struct EqualityCase {
    const char* what;
    std::function<void(Parameter&)> changeLeft;
    std::function<void(Parameter&)> changeRight;
    bool equal;
};

class ParameterEquality : public ::testing::TestWithParam<EqualityCase> {};

// Checking both orders catches an operator== that looks at only one side's optionals.
TEST_P(ParameterEquality, ComparesEveryMemberAndThePresenceOfOptionals) {
    Parameter left = plain();
    Parameter right = plain();
    GetParam().changeLeft(left);
    GetParam().changeRight(right);
    EXPECT_EQ(GetParam().equal, left == right);
    EXPECT_EQ(GetParam().equal, right == left);
}

// NaN never equals itself, so two parameters both holding NaN compare unequal, while 0.0f and
// -0.0f compare equal.
const float nan = std::numeric_limits<float>::quiet_NaN();
const auto nothing = [](Parameter&) {};

// In "id case" only the second character changes, from f to F, so the id is compared with its
// case. An empty text and a zero distance count as present, so each differs from plain(). Speed
// unit code 9 has no name but is stored as given, and two equal codes compare equal.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterEquality,
    ::testing::Values(
        EqualityCase{"same", nothing, nothing, true},
        EqualityCase{"notificationId", [](Parameter& p) { p.notificationId = 1; }, nothing, false},
        EqualityCase{"id case", [](Parameter& p) { p.id[0] = '3'; p.id[1] = 'F'; }, nothing, false},
        EqualityCase{"name", [](Parameter& p) { p.name += ' '; }, nothing, false},
        EqualityCase{"position", [](Parameter& p) { p.position = 2; }, nothing, false},
        EqualityCase{"text absent vs empty", [](Parameter& p) { p.textValue = ""; }, nothing, false},
        EqualityCase{"text equal", [](Parameter& p) { p.textValue = "x"; }, [](Parameter& p) { p.textValue = "x"; }, true},
        EqualityCase{"distance zero vs absent", [](Parameter& p) { p.distanceValue = 0u; }, nothing, false},
        EqualityCase{"distance unit", [](Parameter& p) { p.distanceUnit = Parameter::DistanceUnit::KM; },
                     [](Parameter& p) { p.distanceUnit = Parameter::DistanceUnit::MILES; }, false},
        EqualityCase{"temperature NaN", [](Parameter& p) { p.temperatureValue = nan; },
                     [](Parameter& p) { p.temperatureValue = nan; }, false},
        EqualityCase{"temperature signed zero", [](Parameter& p) { p.temperatureValue = 0.0f; },
                     [](Parameter& p) { p.temperatureValue = -0.0f; }, true},
        EqualityCase{"speed", [](Parameter& p) { p.speedValue = 30.0f; }, [](Parameter& p) { p.speedValue = 30.5f; }, false},
        EqualityCase{"number NaN", [](Parameter& p) { p.numberValue = nan; }, [](Parameter& p) { p.numberValue = nan; }, false},
        EqualityCase{"time unit vs absent", [](Parameter& p) { p.timeUnit = Parameter::TimeUnit::H24; }, nothing, false},
        EqualityCase{"unknown unit code stored and compared", [](Parameter& p) { p.speedUnit = Parameter::SpeedUnit(9); },
                     [](Parameter& p) { p.speedUnit = Parameter::SpeedUnit(9); }, true}),
    [](const ::testing::TestParamInfo<EqualityCase>& tested) {
        std::string name = tested.param.what;
        for (char& c : name) {
            // The cast to unsigned char keeps isalnum defined for bytes above 127. For example,
            // "text absent vs empty" becomes text_absent_vs_empty.
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

TEST(Parameter, AssignmentCarriesAbsence) {
    Parameter target = plain();
    target.speedUnit = Parameter::SpeedUnit::METER_PER_SECOND;
    target.textValue = "old";
    Parameter source = plain();
    source.numberValue = 3.0f;

    // Copy assignment carries over the source's absences too, so target's speedUnit and textValue
    // are cleared rather than kept. Move assignment does the same with textValue.
    target = source;
    EXPECT_FALSE(target.speedUnit.has_value());
    EXPECT_FALSE(target.textValue.has_value());
    EXPECT_EQ(source, target);

    Parameter moved = plain();
    moved.textValue = "kept";
    moved = std::move(source);
    EXPECT_FALSE(moved.textValue.has_value());
    EXPECT_EQ(3.0f, moved.numberValue);
}

TEST(Parameter, NewParameterIsEmpty) {
    const Parameter p;
    EXPECT_EQ(0u, p.notificationId);
    EXPECT_TRUE(p.id.empty());
    EXPECT_TRUE(p.name.empty());
    EXPECT_EQ(0u, p.position);
    EXPECT_EQ(Parameter(), p);
    // Each std::optional converts to bool in the || chain, true only when it holds a value, so a
    // single present member fails the check.
    EXPECT_FALSE(p.distanceValue || p.distanceUnit || p.timeValue || p.timeUnit || p.temperatureValue ||
                 p.temperatureUnit || p.speedValue || p.speedUnit || p.textValue || p.numberValue);
}

TEST(Parameter, PrintsOnlyThePresentMembersWithUnitsAsCodes) {
    Parameter p = plain();
    EXPECT_EQ("(notificationId=40979 id=3f0e6a36-8d1e-4c53-9a4f-0c3d5e7f9a1b name=speed position=1)", printed(p));

    p.distanceValue = 4000000000u;
    p.distanceUnit = Parameter::DistanceUnit::MM;
    p.timeValue = "12:30";
    p.timeUnit = Parameter::TimeUnit::H12;
    p.temperatureValue = -4.25f;
    p.temperatureUnit = Parameter::TemperatureUnit::F;
    p.speedValue = 1234567.0f;
    p.speedUnit = Parameter::SpeedUnit(200);
    p.textValue = "a b";
    p.numberValue = 0.1f;
    // Units print as their numeric codes: MM as 4, H12 and F as 1, and the unnamed code 200 as
    // 200. Floats print with six significant digits, so 1234567.0f becomes 1.23457e+06.
    EXPECT_EQ(
        "(notificationId=40979 id=3f0e6a36-8d1e-4c53-9a4f-0c3d5e7f9a1b name=speed position=1"
        " distanceValue=4000000000 distanceUnit=4 timeValue=12:30 timeUnit=1 temperatureValue=-4.25"
        " temperatureUnit=1 speedValue=1.23457e+06 speedUnit=200 textValue=a b numberValue=0.1)",
        printed(p));
}

// Client texts print with control bytes escaped as \xNN and backslashes doubled: the newline
// becomes \x0a, NUL \x00 and DEL \x7f, while printable characters stay. The strings are built with
// an explicit length of 4 so the NUL inside is kept.
TEST(Parameter, PrintsAClientsTextsWithControlCharactersEscaped) {
    Parameter p = plain();
    p.name = "a\nb\\";
    p.timeValue = std::string("\x1b[2J", 4);
    p.textValue = std::string("x\0\x7fy", 4);
    EXPECT_EQ(
        "(notificationId=40979 id=3f0e6a36-8d1e-4c53-9a4f-0c3d5e7f9a1b name=a\\x0ab\\\\ position=1"
        " timeValue=\\x1b[2J textValue=x\\x00\\x7fy)",
        printed(p));
}

// getUnitText is overloaded per unit enum and returns nullptr for a code with no text, such as
// DistanceUnit(5) or SpeedUnit(3).
TEST(Parameter, UnitCodesMapToTheirTexts) {
    using P = Parameter;
    EXPECT_STREQ("km", P::getUnitText(P::DistanceUnit::KM));
    EXPECT_STREQ("miles", P::getUnitText(P::DistanceUnit::MILES));
    EXPECT_STREQ("m", P::getUnitText(P::DistanceUnit::M));
    EXPECT_STREQ("yard", P::getUnitText(P::DistanceUnit::YARD));
    EXPECT_STREQ("mm", P::getUnitText(P::DistanceUnit::MM));
    EXPECT_STREQ("H24", P::getUnitText(P::TimeUnit::H24));
    EXPECT_STREQ("H12", P::getUnitText(P::TimeUnit::H12));
    EXPECT_STREQ("C", P::getUnitText(P::TemperatureUnit::C));
    EXPECT_STREQ("F", P::getUnitText(P::TemperatureUnit::F));
    EXPECT_STREQ("kmPerHour", P::getUnitText(P::SpeedUnit::KM_PER_HOUR));
    EXPECT_STREQ("milesPerHour", P::getUnitText(P::SpeedUnit::MILES_PER_HOUR));
    EXPECT_STREQ("meterPerSecond", P::getUnitText(P::SpeedUnit::METER_PER_SECOND));
    EXPECT_EQ(nullptr, P::getUnitText(P::DistanceUnit(5)));
    EXPECT_EQ(nullptr, P::getUnitText(P::SpeedUnit(3)));
}

}  // namespace
