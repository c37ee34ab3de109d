/*
 * Tests the two query matchers: AnyValueSearch for the free-text $q search and
 * AttributeValueSearch for a search on one named attribute. The parameterized cases parse a JSON
 * value and run whichever search the case names on it. The typed tests apply the same searches to
 * Data attribute values and referenced objects. A search text holds comma-separated alternatives
 * in which % is a wildcard and other characters, such as ., are literal. Free-text matching is
 * exact and case-sensitive.
 */
#include <string>
#include <vector>

#include <Poco/Dynamic/Var.h>
#include <Poco/UUID.h>
#include <gtest/gtest.h>

#include "Command/Query/AnyValueSearch.h"
#include "Command/Query/AttributeValueSearch.h"
#include "Data/AttributeValueArray.h"
#include "Data/AttributeValueObject.h"
#include "Data/AttributeValueScalars.h"
#include "DataTestObjects.h"
#include "Util/testing/JsonTestText.h"

namespace Zuno {
namespace Command {
namespace {

using Data::ObjectValue;
using Data::testing::PlainObject;
using Zuno::testing::json;
namespace objects = Data::testing;

struct MatchCase
{
  // The text before the first = picks the search kind and attribute name; the text after it is
  // passed as the search values.
  std::string search;  ///< "$q=<values>" or "<name>=<values>"
  std::string value;   ///< JSON text of the searched value
  bool matches;
};

// The search a case names: a free-text search for "$q=...", else an attribute search.
bool matches(const MatchCase& c)
{
  const std::size_t equals = c.search.find('=');
  const std::string name = c.search.substr(0, equals);
  const std::string values = c.search.substr(equals + 1);
  // Wrapping the value text in an array lets a single parse call read any JSON value, scalar or
  // not, and the first element is then searched.
  const Poco::Dynamic::Var value = json("[" + c.value + "]").extract<Poco::JSON::Array::Ptr>()->get(0);
  if (name == "$q")
  {
    return AnyValueSearch(values).match(value);
  }
  return AttributeValueSearch(name, values).match(value);
}

class JsonValueSearchTest : public ::testing::TestWithParam<MatchCase>
{
};

TEST_P(JsonValueSearchTest, MatchesTheValueAsTheSearchKindSays)
{
  EXPECT_EQ(GetParam().matches, matches(GetParam())) << GetParam().search << " on " << GetParam().value;
}

// A bare % does not match empty text, numbers and booleans match their text form, and the text
// null does not match a null value.
INSTANTIATE_TEST_SUITE_P(
  FreeText, JsonValueSearchTest,
  ::testing::Values(MatchCase{"$q=abc", "\"abc\"", true}, MatchCase{"$q=abc", "\"xabc\"", false},
                    MatchCase{"$q=abc", "\"ABC\"", false}, MatchCase{"$q=%abc%", "\"xabcx\"", true},
                    MatchCase{"$q=a,b", "\"b\"", true}, MatchCase{"$q=%", "\"\"", false},
                    MatchCase{"$q=42", "42", true}, MatchCase{"$q=true", "true", true},
                    MatchCase{"$q=a.c", "\"abc\"", false},
                    // Depth: the members of an object and of objects directly below it.
                    MatchCase{"$q=x", "{\"a\":\"x\"}", true}, MatchCase{"$q=x", "{\"a\":{\"b\":\"x\"}}", false},
                    MatchCase{"$q=x", "[\"x\"]", true}, MatchCase{"$q=x", "[{\"b\":\"x\"}]", true},
                    MatchCase{"$q=x", "{\"a\":[{\"b\":\"x\"}]}", false},
                    // A null never matches and never throws, also inside arrays.
                    MatchCase{"$q=%", "null", false}, MatchCase{"$q=x", "[null,\"x\"]", true},
                    MatchCase{"$q=null", "null", false}));

// Wildcards and dots behave as in free text. Among numbers, 2500 matches 2500.0 but 07 does not
// match 7, and 1 does not match true. The text x matches 0.0, and 2% matches 2.5 while 3% does
// not.
INSTANTIATE_TEST_SUITE_P(
  Attribute, JsonValueSearchTest,
  ::testing::Values(MatchCase{"name=abc", "\"abc\"", true}, MatchCase{"name=ab%", "\"abx\"", true},
                    MatchCase{"name=a.c", "\"abc\"", false}, MatchCase{"name=a.c", "\"a.c\"", true},
                    MatchCase{"name=a.c%", "\"a.cd\"", true}, MatchCase{"name=%", "\"\"", false},
                    MatchCase{"n=7", "7", true}, MatchCase{"n=07", "7", false},
                    MatchCase{"n=true", "true", true}, MatchCase{"n=1", "true", false},
                    MatchCase{"n=2.5", "2.5", true}, MatchCase{"n=2500", "2500.0", true},
                    MatchCase{"n=x", "0.0", true}, MatchCase{"n=2%", "2.5", true}, MatchCase{"n=3%", "2.5", false},
                    // Objects by their "id", arrays by an element, one level deep.
                    MatchCase{"ref=u1", "{\"id\":\"u1\",\"name\":\"n\"}", true},
                    MatchCase{"ref=n", "{\"id\":\"u1\",\"name\":\"n\"}", false},
                    MatchCase{"ref=%", "{\"name\":\"n\"}", false}, MatchCase{"refs=u2", "[{\"id\":\"u1\"},{\"id\":\"u2\"}]", true},
                    MatchCase{"list=b", "[\"a\",\"b\"]", true}, MatchCase{"list=b", "[[\"b\"]]", false},
                    MatchCase{"n=%", "null", false}, MatchCase{"list=b", "[null,\"b\"]", true}));

TEST(TypedValueSearchTest, FreeTextSearchesScalarsArraysAndTheValuesOfReferencedObjects)
{
  using namespace Data;
  // Free text on a referenced object matches its name and its attribute values, here lamp and
  // level 12, but not x.
  PlainObject referenced = objects::plainObject("lamp", objects::UUID_A);
  referenced.getAttributeContainer().setValue("level", AttributeValueInteger(12));

  EXPECT_TRUE(AnyValueSearch("12").match(AttributeValueInteger(12)));
  EXPECT_TRUE(AnyValueSearch("true").match(AttributeValueBoolean(true)));
  EXPECT_TRUE(AnyValueSearch("b").match(TextArrayValue(std::vector<std::string>{"a", "b"})));
  EXPECT_TRUE(AnyValueSearch("lamp").match(ObjectValue(referenced)));
  EXPECT_TRUE(AnyValueSearch("12").match(ObjectValue(referenced)));
  EXPECT_FALSE(AnyValueSearch("x").match(ObjectValue(referenced)));
}

TEST(TypedValueSearchTest, AttributeSearchesMatchReferencesByTheirUuid)
{
  using namespace Data;
  // An attribute search on a reference compares only its UUID, not its name, and on a text array
  // the wildcard applies per element, so b% matches bc.
  const PlainObject referenced = objects::plainObject("lamp", objects::UUID_A);
  EXPECT_TRUE(AttributeValueSearch("ref", objects::UUID_A).match(ObjectValue(referenced)));
  EXPECT_FALSE(AttributeValueSearch("ref", "lamp").match(ObjectValue(referenced)));
  EXPECT_TRUE(AttributeValueSearch("n", "3").match(AttributeValueIntegerUnsigned(3)));
  EXPECT_TRUE(AttributeValueSearch("n", "2.5").match(AttributeValueNumber(2.5)));
  EXPECT_TRUE(AttributeValueSearch("list", "b%").match(TextArrayValue(std::vector<std::string>{"a", "bc"})));
  EXPECT_TRUE(
    AttributeValueSearch("id", objects::UUID_B).match(AttributeValueStringable<Poco::UUID>(Poco::UUID(objects::UUID_B))));
}

}  // namespace
}  // namespace Command
}  // namespace Zuno
