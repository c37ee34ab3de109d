/*
 * Exercises AttributeValue writes, appends, construction, comparison and equality. Most tests
 * build a value through the fixture with parent 7, DB id 70 and a fresh "speed" attribute, and a
 * LogRecorder keeps every log line so that messages can be compared word for word and in order.
 * Checked writes convert the given Var to the attribute's type and keep the old value when
 * conversion fails. Unchecked writes store the value as given. A parameterized suite walks
 * compareValues through one case per type and shape, and a last test shows that equality depends
 * on both the converted value and the attribute definition.
 */
#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Parser.h>
#include <gtest/gtest.h>

#include "JSONDataCache/DBData/AttributeValue.h"
#include "Logging/testing/LogRecorder.h"
#include "ElementUuid.h"

namespace Zuno {
namespace DBData {
namespace {

using Poco::Dynamic::Var;


// Array text such as "[1, null]" comes back as a Var holding a Poco::JSON::Array, which is the
// JSON form the array tests feed to setValue.
Var json(const std::string& text)
{
  return Poco::JSON::Parser().parse(text);
}

// extract only succeeds when the Var holds exactly a ValueVectorPtr and each element holds exactly
// an Int64, so Poco throws BadCastException otherwise. Any test that calls this therefore also
// checks that the stored elements were converted to Int64.
std::vector<Poco::Int64> integers(const Var& stored)
{
  std::vector<Poco::Int64> result;
  for (const auto& element : *stored.extract<ValueVectorPtr>())
  {
    result.push_back(element.extract<Poco::Int64>());
  }
  return result;
}

class AttributeValueTest : public ::testing::Test
{
protected:
  // Parent 7 and DB id 70 are the numbers that the first test reads back through getParent and
  // getDBID.
  AttributeValue value(AttributeType type, bool isArray = false)
  {
    return AttributeValue(7, new Attribute("speed", type, isArray), 70);
  }

  // As a member, the recorder captures lines from fixture construction onward, so each test sees
  // only its own log lines.
  testing::LogRecorder log;
};

TEST_F(AttributeValueTest, ACheckedWriteStoresTheConvertedValueOrKeepsTheOldOne)
{
  AttributeValue speed = value(Integer);
  EXPECT_EQ(7, speed.getParent());
  EXPECT_EQ(70, speed.getDBID());
  // With a checked write to an Integer attribute, the text "12" is parsed and stored as the Int64
  // 12, not as a string.
  EXPECT_TRUE(speed.setValue(Var("12")));
  EXPECT_EQ(typeid(Poco::Int64), speed.getValue().type());
  EXPECT_EQ(12, speed.getValue().extract<Poco::Int64>());

  // A refused conversion returns false and logs three lines, and the stored 12 is left in place.
  EXPECT_FALSE(speed.setValue(Var("abc")));
  EXPECT_EQ(12, speed.getValue().extract<Poco::Int64>());
  ASSERT_EQ(3u, log.lines().size());
  EXPECT_EQ("Error: Attribute::setValue trying to set 64bit integer type failed converting: parsing failed",
            log.lines()[0]);
  // Only the start of this line is fixed, because the text after it is not compared.
  EXPECT_EQ(0u, log.lines()[1].find("Error: Attribute::checkAttributeValueContent: Failed to convert value"));
  EXPECT_EQ("Error: Failed to set invalid value for attribute speed (1)", log.lines()[2]);

  // An empty Var is accepted and clears the value instead of being refused as unconvertible.
  EXPECT_TRUE(speed.setValue(Var()));
  EXPECT_TRUE(speed.getValue().isEmpty());
}

TEST_F(AttributeValueTest, AnUncheckedWriteStoresAsGivenAndACheckedOneThrowsWhenRefused)
{
  AttributeValue speed = value(Integer);
  // When the second argument is false, no conversion is done, so the text "abc" is stored even
  // though the attribute is Integer.
  EXPECT_TRUE(speed.setValue(Var("abc"), false));
  EXPECT_EQ("abc", speed.getValue().extract<std::string>());
  try
  {
    // When the flag is true, a refused write throws a RuntimeException instead of returning false,
    // and the earlier value survives.
    speed.setValue(Var("xyz"), true);
    FAIL();
  }
  catch (const Poco::RuntimeException& e)
  {
    EXPECT_EQ("AttributeValue::setValue: operation failed.", e.message());
  }
  EXPECT_EQ("abc", speed.getValue().extract<std::string>());
}

TEST_F(AttributeValueTest, ArrayWritesDropNullsAndAreAllOrNothing)
{
  AttributeValue speeds = value(Integer, true);
  // The null is dropped with a warning and "3" is converted, so [1, null, "3"] is stored as {1,
  // 3}.
  EXPECT_TRUE(speeds.setValue(json(R"([1, null, "3"])")));
  EXPECT_EQ((std::vector<Poco::Int64>{1, 3}), integers(speeds.getValue()));
  EXPECT_EQ((std::vector<std::string>{"Warning: Array must not contain null values!"}), log.lines());

  const Var earlier = speeds.getValue();
  // The "x" fails, so the whole array is refused and even the valid 4 is not stored.
  EXPECT_FALSE(speeds.setValue(json(R"([4, "x"])")));
  EXPECT_EQ((std::vector<Poco::Int64>{1, 3}), integers(speeds.getValue()));

  log.clear();
  // A single value for an array attribute is refused with two log lines and no conversion attempt.
  EXPECT_FALSE(speeds.setValue(Var(5)));
  EXPECT_EQ((std::vector<std::string>{"Error: Trying to set value with invalid type for array attribute",
                                      "Error: Failed to set invalid value for attribute speed (1)"}),
            log.lines());

  // Every copy of the stored value shares its elements.
  EXPECT_TRUE(speeds.setValue(Var(ValueVector{Var(8), Var("9")})));
  // The copy taken before the writes now reads {8, 9}. A successful array write replaces the
  // contents of the vector that earlier copies point to, so callers holding a copy see later
  // writes.
  EXPECT_EQ((std::vector<Poco::Int64>{8, 9}), integers(earlier));

  EXPECT_TRUE(speeds.setValue(Var()));
  EXPECT_TRUE(speeds.getValue().isEmpty());
  // A null JSON array pointer throws instead of being treated like an empty value.
  EXPECT_THROW(speeds.setValue(Var(Poco::JSON::Array::Ptr())), Poco::NullPointerException);
}

TEST_F(AttributeValueTest, AnUncheckedArrayWriteTakesItsOwnCopyOfTheVector)
{
  AttributeValue speeds = value(Integer, true);
  // The caller keeps its own pointer so the test can check that the two vectors stay independent
  // in both directions.
  ValueVectorPtr callers(new ValueVector{Var(Poco::Int64(1))});
  EXPECT_TRUE(speeds.setValue(Var(callers), false));
  callers->push_back(Var(Poco::Int64(2)));
  EXPECT_EQ((std::vector<Poco::Int64>{1}), integers(speeds.getValue()));

  // Appending to the stored vector leaves the caller's vector at its two elements.
  EXPECT_TRUE(speeds.appendArrayValue(Var(3), true));
  EXPECT_EQ(2u, callers->size());
}

TEST_F(AttributeValueTest, AppendingChecksEachElementOnlyWhenAsked)
{
  AttributeValue single = value(Number);
  // Appending to a non-array attribute fails with an error line whatever the element is.
  EXPECT_FALSE(single.appendArrayValue(Var(1), true));
  EXPECT_EQ((std::vector<std::string>{"Error: Trying to append value to non-array value 2."}), log.lines());

  AttributeValue speeds = value(Integer, true);
  // A checked append converts the element first. "x" is refused and nothing is added, while "4" is
  // stored as the Int64 4.
  EXPECT_FALSE(speeds.appendArrayValue(Var("x"), true));
  EXPECT_TRUE(integers(speeds.getValue()).empty());
  EXPECT_TRUE(speeds.appendArrayValue(Var("4"), true));
  EXPECT_EQ((std::vector<Poco::Int64>{4}), integers(speeds.getValue()));
  // An unchecked append stores even an empty Var, so the array grows to two elements.
  EXPECT_TRUE(speeds.appendArrayValue(Var(), false));
  EXPECT_EQ(2u, speeds.getValue().extract<ValueVectorPtr>()->size());
}

TEST_F(AttributeValueTest, ConstructionWithoutAttributeFails)
{
  try
  {
    // A null attribute pointer throws NullPointerException and logs an error before throwing.
    AttributeValue(1, Poco::SharedPtr<Attribute>(), 2);
    FAIL();
  }
  catch (const Poco::NullPointerException& e)
  {
    EXPECT_EQ("unset Attribute in AttributeValue", e.message());
  }
  EXPECT_EQ((std::vector<std::string>{"Error: AttributeValue needs a Attribute!"}), log.lines());
}

// Arrays are passed to compareValues as a Var holding a ValueVectorPtr, which is the same form
// that setValue stores.
Var array(std::vector<Var> elements)
{
  return Var(ValueVectorPtr(new ValueVector(std::move(elements))));
}

// One compareValues case. The label names the case in gtest output.
struct CompareCase
{
  std::string label;
  AttributeType type;
  Var first;
  Var second;
  Util::CompareResult expected;
};

// gtest calls this to print a parameter, so a failing case is reported by its label rather than as
// raw bytes.
void PrintTo(const CompareCase& c, std::ostream* out)
{
  *out << c.label;
}

class CompareValuesTest : public ::testing::TestWithParam<CompareCase>
{
};

TEST_P(CompareValuesTest, OrdersByTheAttributeType)
{
  const CompareCase& c = GetParam();
  // compareValues is static: the attribute type alone decides how the two Vars are converted and
  // ordered.
  EXPECT_EQ(c.expected, AttributeValue::compareValues(c.type, c.first, c.second));
}

// Some rules these cases pin down. A null sorts after any value, so "null first" is Greater. "10"
// is converted before comparing, so it is Greater than 9. The largest UInt64 is Greater than 1.
// Two URIs with the same path compare Equal whatever their host or port. Arrays of different
// lengths are NotComparable, while arrays of the same length are compared element by element, so
// {1, 3} against {1, 2} is decided Greater at the second element. A null vector pointer is Greater
// than an empty array, and a type not handled is NotComparable.
INSTANTIATE_TEST_SUITE_P(
  Cases, CompareValuesTest,
  ::testing::Values(
    CompareCase{"null null", Integer, Var(), Var(), Util::Equal},
    CompareCase{"null first", Integer, Var(), Var(1), Util::Greater},
    CompareCase{"null second", Integer, Var(1), Var(), Util::Less},
    CompareCase{"converted copies", Integer, Var("10"), Var(Poco::Int64(9)), Util::Greater},
    CompareCase{"numeric not textual", Integer, Var(Poco::Int64(9)), Var(Poco::Int64(10)), Util::Less},
    CompareCase{"unsigned order", IntegerUnsigned, Var(Poco::UInt64(18446744073709551615ULL)), Var(Poco::UInt64(1)),
                Util::Greater},
    CompareCase{"string prefix", String, Var("ab"), Var("abc"), Util::Less},
    CompareCase{"bool", Boolean, Var(false), Var("true"), Util::Less},
    CompareCase{"double", Number, Var(2.5), Var(2.5), Util::Equal},
    CompareCase{"uri by path", ObjectRef, Var(Poco::URI("http://a/svc/res/" + UUID_TEXT)),
                Var(Poco::URI("http://b:8/svc/res/" + UUID_TEXT)), Util::Equal},
    CompareCase{"uri from text", ObjectRef, Var("/svc/res/" + UUID_TEXT), Var(Poco::URI("/svc/res/" + UUID_TEXT)),
                Util::Equal},
    CompareCase{"shorter array", Integer, array({Var(1), Var(2)}), array({Var(1), Var(2), Var(3)}), Util::NotComparable},
    CompareCase{"arrays by element", Integer, array({Var(1), Var(3)}), array({Var(1), Var(2)}), Util::Greater},
    CompareCase{"empty arrays", Integer, array({}), array({}), Util::Equal},
    CompareCase{"null array pointer", Integer, Var(ValueVectorPtr()), array({}), Util::Greater},
    CompareCase{"array and single", Integer, array({Var(1)}), Var(1), Util::NotComparable},
    CompareCase{"unknown type", static_cast<AttributeType>(9), Var(1), Var(1), Util::NotComparable}));

// An unconvertible value throws rather than giving NotComparable. A mixed array and single
// comparison does not throw, but it logs a warning.
TEST(CompareValuesTest, AValueThatCannotBeConvertedThrowsAndAMixedComparisonWarns)
{
  testing::LogRecorder log;
  EXPECT_THROW(AttributeValue::compareValues(Integer, Var("abc"), Var(9)), Poco::RuntimeException);
  // Lines from the throwing call are cleared so that only the warning from the mixed comparison is
  // compared.
  log.clear();
  AttributeValue::compareValues(Integer, array({}), Var(1));
  EXPECT_EQ((std::vector<std::string>{"Warning: DBData::AttributeValue: Can not compare single value with array of values"}),
            log.lines());
}

// Equality compares the converted values, so 5 and "5" are equal. It also compares the attribute's
// name, type and array flag, but not the parent or DB id.
TEST(AttributeValueEqualityTest, ValuesOfDifferentAttributesAreNeverEqual)
{
  Poco::SharedPtr<Attribute> speed(new Attribute("speed", Integer, false));
  AttributeValue a(1, speed, 10);
  AttributeValue b(2, speed, 11);
  a.setValue(Var(5));
  b.setValue(Var("5"));
  EXPECT_TRUE(a == b);
  b.setValue(Var(6));
  EXPECT_FALSE(a == b);

  for (const auto& other : {Attribute("speed2", Integer, false), Attribute("speed", Number, false),
                            Attribute("speed", Integer, true)})
  {
    AttributeValue c(3, new Attribute(other), 12);
    // The unchecked write stores 5 for every definition, so each inequality comes from the
    // attribute alone.
    c.setValue(Var(5), false);
    EXPECT_FALSE(a == c) << other.getName();
  }
  // A separate Attribute object with the same definition still compares equal.
  AttributeValue sameDefinition(4, new Attribute("speed", Integer, false), 13);
  sameDefinition.setValue(Var(5));
  EXPECT_TRUE(a == sameDefinition);
}

}  // namespace
}  // namespace DBData
}  // namespace Zuno
