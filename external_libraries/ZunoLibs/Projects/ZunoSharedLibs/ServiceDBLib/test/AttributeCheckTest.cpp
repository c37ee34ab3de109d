/*
 * Parameterized tests of Attribute::checkAttributeValueContent. Each CheckCase builds an attribute
 * of one type with at most one constraint and checks a copy of the input. The test then compares
 * the verdict, the value's text after the check and the start of the last log line. The builders
 * below make a fresh constraint for each row, so rows share no state. Two plain tests cover a null
 * value that is allowed and the rule that only an attribute's first constraint applies.
 */
#include <cmath>
#include <functional>
#include <limits>

#include <Poco/JSON/Object.h>
#include <gtest/gtest.h>

#include "JSONDataCache/DBData/Attribute.h"
#include "JSONDataCache/DBData/ConstraintEnum.h"
#include "JSONDataCache/DBData/ConstraintFormat.h"
#include "JSONDataCache/DBData/ConstraintOneOf.h"
#include "JSONDataCache/DBData/ConstraintResolution.h"
#include "Logging/testing/LogRecorder.h"
#include "ElementUuid.h"

namespace Zuno {
namespace DBData {
namespace {

using Poco::Dynamic::Var;
using ConstraintPtr = Poco::SharedPtr<aConstraint>;


// Each builder returns a new constraint owned by the shared pointer and set up only with the
// fields that its kind uses.
ConstraintPtr enumOf(std::set<std::string> values)
{
  auto* constraint = new ConstraintEnum();
  constraint->setEnumValues(std::move(values));
  return ConstraintPtr(constraint);
}

ConstraintPtr format(const char* pattern)
{
  auto* constraint = new ConstraintFormat();
  constraint->setFormat(pattern);
  return ConstraintPtr(constraint);
}

// Var parameters let a row pass integers, doubles or an empty resolution, as the case needs.
ConstraintPtr range(Var minimum, Var maximum, Var resolution)
{
  auto* constraint = new ConstraintResolution();
  constraint->setMinimum(minimum);
  constraint->setMaximum(maximum);
  constraint->setResolution(resolution);
  return ConstraintPtr(constraint);
}

ConstraintPtr oneOf(std::vector<std::string> classes)
{
  auto* constraint = new ConstraintOneOf();
  constraint->setClasses(std::move(classes));
  return ConstraintPtr(constraint);
}

// One table row; accepted, after and line are checked for every row.
struct CheckCase
{
  std::string label;
  AttributeType type;
  ConstraintPtr constraint;  // may be null
  Var input;
  bool accepted;
  std::string after;  // the value's text after the check; "<null>" for an empty value
  std::string line;   // the start of the last log line, empty for none
};

// Makes gtest print a case as its label instead of a byte dump of the struct.
void PrintTo(const CheckCase& c, std::ostream* out)
{
  *out << c.label;
}

class AttributeCheckTest : public ::testing::TestWithParam<CheckCase>
{
};

TEST_P(AttributeCheckTest, ConvertsChecksAndReportsWhyAValueIsRefused)
{
  const CheckCase& c = GetParam();
  testing::LogRecorder log;
  Attribute attribute("a", c.type, false);
  if (!c.constraint.isNull())
  {
    attribute.setConstraints({c.constraint});
  }
  // The check converts the value in place, so it runs on a copy, and after records what it did.
  Var value = c.input;
  EXPECT_EQ(c.accepted, attribute.checkAttributeValueContent(value, false));
  EXPECT_EQ(c.after, value.isEmpty() ? "<null>" : value.convert<std::string>());
  if (c.line.empty())
  {
    // A row with no expected line requires the check to log nothing; if it did log, the lines are
    // printed.
    EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());
  }
  else
  {
    ASSERT_FALSE(log.lines().empty());
    // rfind at position 0 returns 0 only when the line starts with the expected text, so the rest
    // of a long message is not compared.
    EXPECT_EQ(0u, log.lines().back().rfind(c.line, 0)) << log.lines().back();
  }
}

// With resolution 10 and range 0 to 100, "96" rounds to 100 and is accepted, while "106" rounds to
// 110, is refused and keeps its converted text 106. The largest unsigned rounds down to
// 18446744073709551610 instead of wrapping, and 0.26 with resolution 0.1 becomes 0.3. A refused
// enum value has already been converted to text, a format must match the whole text, and booleans
// ignore constraints.
INSTANTIATE_TEST_SUITE_P(
  Cases, AttributeCheckTest,
  ::testing::Values(
    CheckCase{"null", Integer, nullptr, Var(), false, "<null>", "Warning: Null value is not allowed."},
    CheckCase{"unconvertible", Integer, nullptr, Var("abc"), false, "abc",
              "Error: Attribute::checkAttributeValueContent: Failed to convert value - Runtime exception: "
              "Attribute::setValue trying to set 64bit integer type failed converting: parsing failed"},
    CheckCase{"converted without constraint", Integer, nullptr, Var("12"), true, "12", ""},
    CheckCase{"enum member", String, enumOf({"on", "off"}), Var("on"), true, "on", ""},
    CheckCase{"enum is exact", String, enumOf({"on", "off"}), Var("On"), false, "On",
              "Warning: checkAttributeStringValue: unknown enum value 'On'"},
    CheckCase{"refused text is converted first", String, enumOf({"on"}), Var(5), false, "5",
              "Warning: checkAttributeStringValue: unknown enum value '5'"},
    CheckCase{"format whole text", String, format("[0-9]+"), Var("12"), true, "12", ""},
    CheckCase{"format partial match", String, format("[0-9]+"), Var("12a"), false, "12a",
              "Warning: checkAttributeStringValue: '12a' doesn't match format [0-9]+"},
    CheckCase{"format that does not compile", String, format("[0-9"), Var("1"), false, "1",
              "Warning: Attribute check has failed: "},
    CheckCase{"resolution rounds", Integer, range(0, 100, 10), Var("96"), true, "100", ""},
    CheckCase{"resolution out of range keeps converted", Integer, range(0, 100, 10), Var("106"), false, "106",
              "Debug: Value 110 not between 0 and 100."},
    CheckCase{"unsigned resolution", IntegerUnsigned, range(0, 100, 10), Var(14), true, "10", ""},
    CheckCase{"largest unsigned does not wrap", IntegerUnsigned, range(0, 1000, 10),
              Var(std::numeric_limits<Poco::UInt64>::max()), false, "18446744073709551615",
              "Debug: Value 18446744073709551610 not between 0 and 1000."},
    CheckCase{"number resolution", Number, range(0.0, 1.0, 0.1), Var("0.26"), true, "0.3", ""},
    CheckCase{"default limits on integers", Integer, range(-1.7976931348623157e+308, 1.7976931348623157e+308, Var()),
              Var(5), false, "5", "Warning: Attribute check has failed: Out of range: Value too small."},
    CheckCase{"format on a number", Integer, format("[0-9]+"), Var(5), false, "5",
              "Error: Unsupported constraint type 2 for numeric attribute type"},
    CheckCase{"resolution on a text", String, range(0, 1, Var()), Var("x"), false, "x",
              "Error: Unsupported constraint type 3 for string attribute"},
    CheckCase{"mismatching class", String, ConstraintPtr(new aConstraint(Enum)), Var("x"), false, "x",
              "Warning: Attribute check has failed: Bugcheck: constraint type does not match class"},
    CheckCase{"boolean ignores constraints", Boolean, enumOf({}), Var("yes"), true, "true", ""},
    CheckCase{"reference without constraint stays as given", ObjectRef, nullptr, Var("/svc/res/" + UUID_TEXT), true,
              "/svc/res/" + UUID_TEXT, ""},
    CheckCase{"number as reference without constraint", ObjectRef, nullptr, Var(5), false, "5",
              "Warning: Attribute check has failed: Runtime exception: Attribute::setValue trying to set object "
              "reference type with unhandled value type"},
    CheckCase{"resource path as reference without constraint", ObjectRef, nullptr, Var("/svc/res"), false, "/svc/res",
              "Warning: Attribute check has failed: Runtime exception: Attribute::setValue trying to set object "
              "reference type with invalid value"},
    CheckCase{"element that is no uuid", ObjectRef, nullptr, Var("/cdn/files/logo"), false, "/cdn/files/logo",
              "Warning: Attribute check has failed: Runtime exception: Attribute::setValue trying to set object "
              "reference type with invalid value"},
    CheckCase{"nan in a range", Number, range(0.0, 1.0, Var()), Var(std::nan("")), false, "nan",
              "Debug: Value nan not between 0 and 1."},
    CheckCase{"allowed reference stays as given", ObjectRef, oneOf({"svc.res.elem"}), Var("/SVC/res/" + UUID_TEXT), true,
              "/SVC/res/" + UUID_TEXT, ""},
    CheckCase{"reference of another class", ObjectRef, oneOf({"svc.res.elem"}), Var("/svc/other/" + UUID_TEXT), false,
              "/svc/other/" + UUID_TEXT, "Error: Object reference '/svc/other/" + UUID_TEXT + "' is not allowed"},
    CheckCase{"reference that names no element", ObjectRef, oneOf({"svc.res.elem"}), Var("/svc/res"), false, "/svc/res",
              "Warning: Attribute check has failed: Runtime exception: Attribute::setValue trying to set object "
              "reference type with invalid value"},
    CheckCase{"reference with an enum", ObjectRef, enumOf({}), Var("/svc/res/" + UUID_TEXT), false,
              "/svc/res/" + UUID_TEXT, "Error: Unhandled constraint type for object references 1"},
    CheckCase{"one-of code on another class", ObjectRef, ConstraintPtr(new aConstraint(OneOf)),
              Var("/svc/res/" + UUID_TEXT), false, "/svc/res/" + UUID_TEXT,
              "Error: Invalid constraint type for object references!"}));

// The static form with null allowed accepts an empty value, leaves it empty and logs nothing,
// unlike the null row above.
TEST(AttributeCheckTest, NullIsAcceptedWhenAllowed)
{
  testing::LogRecorder log;
  Var value;
  EXPECT_TRUE(Attribute::checkAttributeValueContent(Integer, value, nullptr, true));
  EXPECT_TRUE(value.isEmpty());
  EXPECT_TRUE(log.lines().empty());
}

// The second constraint would accept "KM", so the refusal of "KM" shows that only the first
// constraint is consulted.
TEST(AttributeCheckTest, OnlyTheFirstConstraintApplies)
{
  Attribute attribute("unit", String, false);
  attribute.setConstraints({enumOf({"km", "miles"}), enumOf({"KM"})});
  Var km("km");
  Var upper("KM");
  EXPECT_TRUE(attribute.checkAttributeValueContent(km, false));
  EXPECT_FALSE(attribute.checkAttributeValueContent(upper, false));
}

}  // namespace
}  // namespace DBData
}  // namespace Zuno
