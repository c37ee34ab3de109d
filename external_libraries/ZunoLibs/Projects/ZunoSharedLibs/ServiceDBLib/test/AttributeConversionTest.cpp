/*
 * Tests of Attribute::convertValue and its helpers for each type. Each ConversionCase converts a
 * copy of its input to the representation of one attribute type. It then either compares the
 * result's type and content, or expects a Poco::RuntimeException with an exact message, the
 * input's type left in place and an error line in the log. Separate tests cover the log text for
 * an unparsable reference and for a range error, an unknown type, the reserved attribute names and
 * attribute equality.
 */
#include <limits>

#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <gtest/gtest.h>

#include "JSONDataCache/DBData/Attribute.h"
#include "Logging/testing/LogRecorder.h"
#include "ElementUuid.h"

namespace Zuno {
namespace DBData {
namespace {

using Poco::Dynamic::Var;

// A reference path that ends in an element UUID; the rows show it is accepted with or without the
// /api/v1 prefix.
const std::string ELEMENT_PATH = "/api/v1/svc/res/" + UUID_TEXT;

// Each constant has to match the exception message character for character, because the rows
// compare it with EXPECT_EQ.
const std::string INT_WRONG = "Attribute::setValue trying to set 64bit integer type with wrong value";
const std::string INT_PARSING = "Attribute::setValue trying to set 64bit integer type failed converting: parsing failed";
const std::string INT_INVALID = "Attribute::setValue trying to set 64bit integer type failed converting: invalid";
const std::string UINT_PARSING =
  "Attribute::setValue trying to set 64bit unsigned integer type failed converting: parsing failed";
const std::string UINT_INVALID = "Attribute::setValue trying to set 64bit unsigned integer type failed converting: invalid";
const std::string DOUBLE_WRONG = "Attribute::setValue trying to set double type with wrong value";
const std::string BOOL_WRONG = "Attribute::setValue trying to set boolean type with wrong value";
const std::string STRING_WRONG = "Attribute::setValue trying to set string type with wrong value";
const std::string REF_INVALID = "Attribute::setValue trying to set object reference type with invalid value";
const std::string REF_NO_URI = "Attribute::setValue trying to set object reference type without 'uri' attribute";
const std::string REF_UNHANDLED = "Attribute::setValue trying to set object reference type with unhandled value type";

// Wraps a one-key JSON object in a Var, to test references given through a 'uri' key and the
// refusal of objects for other types.
Var jsonObject(const std::string& key, const std::string& value)
{
  Poco::JSON::Object::Ptr object(new Poco::JSON::Object());
  object->set(key, value);
  return object;
}

struct ConversionCase
{
  std::string label;
  AttributeType type;
  Var input;
  Var expected;       // used when error is empty
  std::string error;  // the exception's text
};

void PrintTo(const ConversionCase& c, std::ostream* out)
{
  *out << c.label;
}

class AttributeConversionTest : public ::testing::TestWithParam<ConversionCase>
{
};

TEST_P(AttributeConversionTest, ConvertsToTheRepresentationOfTheTypeOrRefuses)
{
  const ConversionCase& c = GetParam();
  // A copy is converted, so the row's input is still there for the type comparison when the value
  // is refused.
  Var value = c.input;
  if (c.error.empty())
  {
    ASSERT_NO_THROW(Attribute::convertValue(c.type, value));
    // The holder type is compared before the content, so the right text in the wrong holder, such
    // as int where Int64 is expected, fails.
    ASSERT_EQ(c.expected.type(), value.type()) << c.label;
    if (c.expected.isEmpty())
    {
      EXPECT_TRUE(value.isEmpty());
    }
    else if (c.type == ObjectRef)
    {
      // References are compared as extracted URIs, not through a text conversion.
      EXPECT_EQ(c.expected.extract<Poco::URI>(), value.extract<Poco::URI>()) << c.label;
    }
    else
    {
      EXPECT_EQ(c.expected.convert<std::string>(), value.convert<std::string>()) << c.label;
    }
    return;
  }
  // The log is recorded only for refused rows, whose last line has to be an error.
  testing::LogRecorder log;
  try
  {
    Attribute::convertValue(c.type, value);
    // Reaching this line means a value that should be refused was converted; the message shows
    // what it became.
    FAIL() << c.label << " converted to " << value.toString();
  }
  catch (const Poco::RuntimeException& e)
  {
    EXPECT_EQ(c.error, e.message()) << c.label;
  }
  // A refusal must not replace the value, so its holder type stays that of the input.
  EXPECT_EQ(c.input.type(), value.type()) << c.label << ": a refused value stays as it was";
  ASSERT_FALSE(log.lines().empty());
  // Only the severity prefix of the last line is checked here; the message text was already
  // checked on the exception.
  EXPECT_EQ("Error: ", log.lines().back().substr(0, 7));
}

// The rows fix the parsing rules. Integer text may carry a sign and leading blanks ("+12", " -7")
// but no trailing blank, fraction or overflow. Doubles are refused for integers, even 3.0.
// Unsigned text reads "1,000" as 1000 but refuses "-1". Boolean text such as "Yes", "ON", "1" or
// "42" gives true, while 1.0 and "maybe" are refused. 3.0 becomes the text "3". A reference needs
// a UUID element, and a JSON object, even a null one, must bring a 'uri'.
INSTANTIATE_TEST_SUITE_P(
  Cases, AttributeConversionTest,
  ::testing::Values(
    ConversionCase{"empty integer", Integer, Var(), Var(), ""},
    ConversionCase{"empty reference", ObjectRef, Var(), Var(), ""},
    ConversionCase{"trailing characters", Integer, Var("12abc"), Var(), INT_PARSING},
    ConversionCase{"fraction text", Integer, Var("1.9"), Var(), INT_PARSING},
    ConversionCase{"trailing blank", Integer, Var("12 "), Var(), INT_PARSING},
    ConversionCase{"signed text", Integer, Var("+12"), Var(Poco::Int64(12)), ""},
    ConversionCase{" -7", Integer, Var(" -7"), Var(Poco::Int64(-7)), ""},
    ConversionCase{"int 5", Integer, Var(5), Var(Poco::Int64(5)), ""},
    ConversionCase{"true to integer", Integer, Var(true), Var(Poco::Int64(1)), ""},
    ConversionCase{"abc", Integer, Var("abc"), Var(), INT_PARSING},
    ConversionCase{"huge text", Integer, Var("99999999999999999999"), Var(), INT_PARSING},
    ConversionCase{"3.0 to integer", Integer, Var(3.0), Var(), INT_WRONG},
    ConversionCase{"uint max to integer", Integer, Var(std::numeric_limits<Poco::UInt64>::max()), Var(), INT_INVALID},
    ConversionCase{"1,000", IntegerUnsigned, Var("1,000"), Var(Poco::UInt64(1000)), ""},
    ConversionCase{"12abc unsigned", IntegerUnsigned, Var("12abc"), Var(), UINT_PARSING},
    ConversionCase{"-1 text unsigned", IntegerUnsigned, Var("-1"), Var(), UINT_PARSING},
    ConversionCase{"1.9 unsigned", IntegerUnsigned, Var("1.9"), Var(), UINT_PARSING},
    ConversionCase{"-5 unsigned", IntegerUnsigned, Var(-5), Var(), UINT_INVALID},
    ConversionCase{"7 to number", Number, Var(7), Var(7.0), ""},
    ConversionCase{"float to number", Number, Var(2.5f), Var(2.5), ""},
    ConversionCase{"2.5 text", Number, Var("2.5"), Var(2.5), ""},
    ConversionCase{"object to number", Number, jsonObject("a", "b"), Var(), DOUBLE_WRONG},
    ConversionCase{"Yes", Boolean, Var("Yes"), Var(true), ""}, ConversionCase{"ON", Boolean, Var("ON"), Var(true), ""},
    ConversionCase{"1 text", Boolean, Var("1"), Var(true), ""}, ConversionCase{"42", Boolean, Var("42"), Var(true), ""},
    ConversionCase{"off", Boolean, Var("off"), Var(false), ""}, ConversionCase{"0", Boolean, Var(0), Var(false), ""},
    ConversionCase{"1.0 to boolean", Boolean, Var(1.0), Var(), BOOL_WRONG},
    ConversionCase{"maybe", Boolean, Var("maybe"), Var(), BOOL_WRONG},
    ConversionCase{"2.5 to text", String, Var(2.5), Var("2.5"), ""},
    ConversionCase{"3.0 to text", String, Var(3.0), Var("3"), ""},
    ConversionCase{"-4 to text", String, Var(-4), Var("-4"), ""},
    ConversionCase{"uint max to text", String, Var(std::numeric_limits<Poco::UInt64>::max()),
                   Var("18446744073709551615"), ""},
    ConversionCase{"false to text", String, Var(false), Var("false"), ""},
    ConversionCase{"object to text", String, jsonObject("a", "b"), Var(), STRING_WRONG},
    ConversionCase{"element path", ObjectRef, Var(ELEMENT_PATH), Var(Poco::URI(ELEMENT_PATH)), ""},
    ConversionCase{"element path without prefix", ObjectRef, Var("/svc/res/" + UUID_TEXT),
                   Var(Poco::URI("/svc/res/" + UUID_TEXT)), ""},
    ConversionCase{"object with uri", ObjectRef, jsonObject("uri", ELEMENT_PATH), Var(Poco::URI(ELEMENT_PATH)), ""},
    ConversionCase{"uri", ObjectRef, Var(Poco::URI(ELEMENT_PATH)), Var(Poco::URI(ELEMENT_PATH)), ""},
    ConversionCase{"resource path", ObjectRef, Var("/api/v1/svc/res"), Var(), REF_INVALID},
    ConversionCase{"service path", ObjectRef, Var("/api/v1/svc"), Var(), REF_INVALID},
    ConversionCase{"resource uri", ObjectRef, Var(Poco::URI("/svc/res")), Var(), REF_INVALID},
    ConversionCase{"element not a uuid", ObjectRef, Var("/api/v1/svc/res/abc"), Var(), REF_INVALID},
    ConversionCase{"unparsable", ObjectRef, Var("http://[::1"), Var(), REF_INVALID},
    ConversionCase{"object without uri", ObjectRef, jsonObject("name", "x"), Var(), REF_NO_URI},
    ConversionCase{"null object", ObjectRef, Var(Poco::JSON::Object::Ptr()), Var(), REF_NO_URI},
    ConversionCase{"number 5", ObjectRef, Var(5), Var(), REF_UNHANDLED}));

// A bad URI logs two lines: the parser's own message first, then a general one.
TEST(AttributeTest, AnUnparsableReferenceIsLoggedWithTheParsersText)
{
  testing::LogRecorder log;
  Var value("http://[::1");
  EXPECT_THROW(Attribute::convertToObjectRef(value), Poco::RuntimeException);
  ASSERT_EQ(2u, log.lines().size()) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(0u, log.lines()[0].find("Error: Invalid URI value for object reference: Bad URI syntax: unterminated IPv6 address"))
    << log.lines()[0];
  EXPECT_EQ("Error: Invalid URI value for object reference", log.lines()[1]);
}

// A negative number for an unsigned type logs a single line that goes on after 'invalid (' with
// the conversion's detail.
TEST(AttributeTest, ARangeErrorIsLoggedWithTheConversionsMessage)
{
  testing::LogRecorder log;
  Var value(-5);
  EXPECT_THROW(Attribute::convertToIntegerUnsigned(value), Poco::RuntimeException);
  ASSERT_EQ(1u, log.lines().size());
  EXPECT_EQ(0u, log.lines()[0].find(
                  "Error: Attribute::setValue trying to set 64bit unsigned integer type failed converting: invalid ("));
}

TEST(AttributeTest, AnUnknownTypeIsRefused)
{
  testing::LogRecorder log;
  Var value(1);
  try
  {
    // A number cast into AttributeType that no conversion handles; the log line repeats that
    // number.
    Attribute::convertValue(static_cast<AttributeType>(6), value);
    FAIL();
  }
  catch (const Poco::RuntimeException& e)
  {
    EXPECT_EQ("unknown attribute type", e.message());
  }
  EXPECT_EQ((std::vector<std::string>{"Error: unknown attribute type 6"}), log.lines());
}

// Reserved names match only in their exact spelling and case, so 'Id' and 'uuid' are ordinary
// names.
TEST(AttributeTest, ReservedNamesAreExact)
{
  for (const char* name : {"name", "id", "uri"})
  {
    EXPECT_TRUE(Attribute::isDefaultAttribute(name)) << name;
  }
  for (const char* name : {"Id", "uuid", ""})
  {
    EXPECT_FALSE(Attribute::isDefaultAttribute(name)) << name;
  }
}

// Equality compares the name (case-sensitive), the type and the third constructor argument, but
// not the constraints or the database id.
TEST(AttributeTest, EqualityIgnoresConstraintsAndDatabaseId)
{
  Attribute a("speed", Integer, false);
  Attribute b("speed", Integer, false);
  b.setConstraints({Poco::SharedPtr<aConstraint>(new aConstraint(Enum))});
  b.setDBID(4);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == Attribute("speed", Integer, true));
  EXPECT_FALSE(a == Attribute("speed", Number, false));
  EXPECT_FALSE(a == Attribute("Speed", Integer, false));
}

}  // namespace
}  // namespace DBData
}  // namespace Zuno
