/*
 * Checks the query parameter parsers. Paging reads offset and limit texts; FilterParameter reads
 * field selections with nested paging; SortingParameter reads ordered fields; LevelExpansion and
 * PropertyExpansion read expansion texts. AnyValueSearch and AttributeValueSearch match values
 * with a '%' wildcard under a length cap and in linear time. Parameterized cases pair input texts
 * with the expected parsed results, and LogRecorder checks the logged warnings.
 */
#include <string>
#include <vector>

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "Command/Query/AnyValueSearch.h"
#include "Command/Query/AttributeValueSearch.h"
#include "Command/Query/FilterParameter.h"
#include "Command/Query/LevelExpansion.h"
#include "Command/Query/Paging.h"
#include "Command/Query/PropertyExpansion.h"
#include "Command/Query/SortingParameter.h"
#include "Logging/testing/LogRecorder.h"

namespace Zuno {
namespace Command {
namespace {

// A UUID text that Paging takes as a UUID offset rather than a number.
const std::string UUID_TEXT = "4f1c7c0e-2b7a-4f5e-9a3c-0d2b6f1e8a11";

// Offset and limit texts, whether they parse, and the type, numbers and request kind expected when
// they do.
struct PagingCase
{
  std::string offset;
  std::string limit;
  bool valid;
  Paging::PagingType type;
  std::int32_t numberOffset;
  std::int32_t limitValue;
  Paging::PagingRequestType requestType;
};

class PagingTextTest : public ::testing::TestWithParam<PagingCase>
{
};

TEST_P(PagingTextTest, OffsetAndLimitTextsBecomeAWindow)
{
  const PagingCase& c = GetParam();
  const Paging paging(c.offset, c.limit);
  EXPECT_EQ(c.valid, paging.isValid());
  // An invalid text gives no defined values, so only validity is checked.
  if (!c.valid)
  {
    return;
  }
  EXPECT_EQ(c.type, paging.getType());
  EXPECT_EQ(c.numberOffset, paging.getNumberOffset());
  EXPECT_EQ(c.limitValue, paging.getLimit());
  EXPECT_EQ(c.requestType, paging.getPagingRequestType());
  // getUUIDOffset returns the offset text for a UUID offset and an empty text otherwise.
  EXPECT_EQ(c.type == Paging::PAGING_TYPE_UUID ? c.offset : "", paging.getUUIDOffset());
}

// Traced: an empty limit defaults to 25; 250 becomes 100 and -250 becomes -100, marked
// REQUEST_LIMIT_CLAMPED, while -100 sits on the bound and is kept as sent; a limit of 0 gives
// PAGING_TYPE_LIMIT_ZERO; both texts empty are invalid.
INSTANTIATE_TEST_SUITE_P(
  Texts, PagingTextTest,
  ::testing::Values(PagingCase{"5", "", true, Paging::PAGING_TYPE_NUMBER, 5, 25, Paging::REQUEST_OFFSET_ONLY},
                    PagingCase{"", "10", true, Paging::PAGING_TYPE_NUMBER, 0, 10, Paging::REQUEST_LIMIT_ONLY},
                    PagingCase{"-3", "2", true, Paging::PAGING_TYPE_NUMBER, -3, 2, Paging::REQUEST_OFFSET_AND_LIMIT},
                    PagingCase{"0", "250", true, Paging::PAGING_TYPE_NUMBER, 0, 100, Paging::REQUEST_LIMIT_CLAMPED},
                    PagingCase{"0", "-250", true, Paging::PAGING_TYPE_NUMBER, 0, -100, Paging::REQUEST_LIMIT_CLAMPED},
                    PagingCase{"0", "-100", true, Paging::PAGING_TYPE_NUMBER, 0, -100, Paging::REQUEST_OFFSET_AND_LIMIT},
                    PagingCase{"1", "0", true, Paging::PAGING_TYPE_LIMIT_ZERO, 1, 0, Paging::REQUEST_OFFSET_ONLY},
                    PagingCase{UUID_TEXT, "5", true, Paging::PAGING_TYPE_UUID, 0, 5, Paging::REQUEST_OFFSET_AND_LIMIT},
                    PagingCase{"abc", "5", false, Paging::PAGING_TYPE_NUMBER, 0, 0, Paging::REQUEST_NONE},
                    PagingCase{"0", "-", false, Paging::PAGING_TYPE_NUMBER, 0, 0, Paging::REQUEST_NONE},
                    PagingCase{"1", "x", false, Paging::PAGING_TYPE_NUMBER, 0, 0, Paging::REQUEST_NONE},
                    PagingCase{"", "", false, Paging::PAGING_TYPE_NUMBER, 0, 0, Paging::REQUEST_NONE}));

TEST(PagingTest, AClampedLimitIsLoggedAndTheDefaultIsTwentyFive)
{
  Zuno::testing::LogRecorder log;
  // The temporary is built only for the warning it logs.
  Paging("0", "101");
  EXPECT_TRUE(log.contains("Warning: Reset paging limit to maximum allowed value (100)"));
  const Paging standard = Paging::createDefaultPaging();
  EXPECT_TRUE(standard.isValid());
  EXPECT_EQ(0, standard.getNumberOffset());
  EXPECT_EQ(25, standard.getLimit());
}

// A selection text, whether it is valid, and the field names expected in order.
struct FieldsCase
{
  std::string text;
  bool valid;
  std::vector<std::string> names;
};

class FieldSelectionTest : public ::testing::TestWithParam<FieldsCase>
{
};

TEST_P(FieldSelectionTest, FieldsAreReadByteForByteInQueryOrder)
{
  const FilterParameter filter(GetParam().text);
  EXPECT_EQ(GetParam().valid, filter.isValid());
  std::vector<std::string> names;
  for (const FilterField& field : filter.getFields())
  {
    names.push_back(field.getName());
  }
  EXPECT_EQ(GetParam().names, names);
}

// Names are not trimmed, so "a, b" gives " b"; a trailing comma or an all-comma text adds no
// field; "a,,b" is invalid yet still yields both names; broken nested paging makes the text
// invalid, and "items" is still collected where the offset is bad.
INSTANTIATE_TEST_SUITE_P(
  Texts, FieldSelectionTest,
  ::testing::Values(FieldsCase{"name,value", true, {"name", "value"}}, FieldsCase{"a,", true, {"a"}},
                    FieldsCase{"a, b", true, {"a", " b"}}, FieldsCase{"a,,b", false, {"a", "b"}},
                    FieldsCase{"", true, {}}, FieldsCase{",,,", true, {}},
                    FieldsCase{"items($offset:x,$limit:2)", false, {"items"}},
                    FieldsCase{"values($offset:0,$limit:-)", false, {}},
                    FieldsCase{"values($offset:0,$limit:2),name", true, {"values", "name"}}));

TEST(FieldSelectionTest, TheFieldMapKeepsTheReservedNamesWithoutPaging)
{
  const FilterParameter filter("values($offset:0,$limit:2),id($offset:0,$limit:1),items($offset:" + UUID_TEXT +
                               ",$limit:5)");
  ASSERT_TRUE(filter.isValid());
  const FilterParameter::FieldMap& map = filter.getFieldMap();
  // The map lists its keys in sorted order and includes "name" and "uri" even though they were not
  // requested.
  EXPECT_EQ((std::vector<std::string>{"id", "items", "name", "uri", "values"}), [&map] {
    std::vector<std::string> keys;
    for (const auto& entry : map)
    {
      keys.emplace_back(entry.first);
    }
    return keys;
  }());
  // "id" was requested with paging but maps to null, while "values" keeps its limit and "items"
  // its UUID offset.
  EXPECT_TRUE(map.at("id").isNull());
  ASSERT_FALSE(map.at("values").isNull());
  EXPECT_EQ(2, map.at("values")->getLimit());
  EXPECT_EQ(Paging::PAGING_TYPE_UUID, map.at("items")->getType());
}

// "+name" or "-name" per field, in order.
std::vector<std::string> orderedNames(const SortingParameter& sorting)
{
  std::vector<std::string> result;
  for (const OrderedField& field : sorting.getFields())
  {
    // The sign shows the order, so an empty name still appears as "+" or "-".
    result.push_back((field.isOrderDescending() ? "-" : "+") + field.getName());
  }
  return result;
}

TEST(SortingParameterTest, FieldsAreCutAtCommasWithoutTrimming)
{
  const auto fields = [](const std::string& text) { return orderedNames(SortingParameter(text)); };
  EXPECT_EQ((std::vector<std::string>{"-name"}), fields("-name"));
  EXPECT_EQ((std::vector<std::string>{"+a", "-b"}), fields("a,-b"));
  EXPECT_EQ((std::vector<std::string>{"+a"}), fields("a,"));
  // An empty piece before a comma is kept as an ascending field with an empty name.
  EXPECT_EQ((std::vector<std::string>{"+", "+a"}), fields(",a"));
  EXPECT_EQ((std::vector<std::string>{"-"}), fields("-"));
  EXPECT_EQ((std::vector<std::string>{"+ a"}), fields(" a"));
  // The default order is one ascending field whose name is a single space.
  EXPECT_EQ((std::vector<std::string>{"+ "}), orderedNames(SortingParameter::defaultOrder()));
}

TEST(ExpansionTest, LevelsZeroToThreeAreValid)
{
  for (const std::string text : {"0", "1", "2", "3"})
  {
    const LevelExpansion level(text);
    EXPECT_TRUE(level.isValid()) << text;
    // std::stoi is used only to turn the expected text into the expected number.
    EXPECT_EQ(std::stoi(text), level.getLevel());
  }
  for (const std::string text : {"4", "-1", "x", "-"})
  {
    const LevelExpansion level(text);
    EXPECT_FALSE(level.isValid()) << text;
    // An invalid level reports 0.
    EXPECT_EQ(0, level.getLevel());
  }
  // Expansion names are trimmed, and empty pieces are dropped.
  EXPECT_EQ((std::vector<std::string>{"name", "uri"}), PropertyExpansion(" name ,  , uri").getFieldsExpansion());
}

TEST(ValueSearchTest, ValuesAreTrimmedAndWildcardValuesCoverTheWholeText)
{
  const AnyValueSearch freeText(" a , , b ");
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), freeText.getSearchValues());
  // getQueryValue keeps the raw text, spaces and empty pieces included.
  EXPECT_EQ(" a , , b ", freeText.getQueryValue());
  using Values = std::vector<std::string>;
  // Tab, CR, LF, VT, FF and spaces are trimmed, and empty values are dropped.
  EXPECT_EQ((Values{"a", "x y"}), AbstractValueSearch::splitValues("\ta\r\n,\v\f, x y ,"));
  EXPECT_EQ((Values{}), AbstractValueSearch::splitValues(" ,,"));
  // The byte 0xA0 is not treated as white space, so it stays a value.
  EXPECT_EQ((Values{"\xa0"}), AbstractValueSearch::splitValues("\xa0"));

  const AnyValueSearch prefixes("abc,de%");
  // Without '%' a value must equal the whole text; "de%" matches any text that begins with "de".
  for (const std::string matching : {"abc", "de", "defg"})
  {
    EXPECT_TRUE(prefixes.match(matching)) << matching;
  }
  for (const std::string other : {"xabc", "abcd", "xde"})
  {
    EXPECT_FALSE(prefixes.match(other)) << other;
  }
  EXPECT_TRUE(AnyValueSearch("a%25%c").match(std::string("abbbc")));

  // '.' is no wildcard, so this value has none.
  const AttributeValueSearch exact("name", "a.c");
  EXPECT_EQ("name", exact.getAttributeName());
  EXPECT_FALSE(exact.matcher().hasWildcard());
  EXPECT_TRUE(AttributeValueSearch("name", "a.c%").matcher().hasWildcard());
}

TEST(ValueSearchTest, ValuesAreLiteralTextAndOnlyTheWildcardHasAMeaning)
{
  // A text with no values left after trimming is invalid, and an empty search matches nothing.
  EXPECT_FALSE(AnyValueSearch(" , ").isValid());
  EXPECT_FALSE(AnyValueSearch("").match(std::string("x")));
  const AnyValueSearch dot("a.c");
  EXPECT_TRUE(dot.match(std::string("a.c")));
  EXPECT_FALSE(dot.match(std::string("abc")));
  // Regular-expression syntax is matched literally, alone and between wildcards; the long text
  // ending in '!' must not match and must not take long.
  for (const std::string syntax : {"(", "[abc", "(a+)+$", "a\\", "^x$", "a|b", "{2}", "a\nb"})
  {
    const AnyValueSearch search(syntax);
    ASSERT_TRUE(search.isValid()) << syntax;
    EXPECT_TRUE(search.match(syntax)) << syntax;
    EXPECT_TRUE(AnyValueSearch("%" + syntax + "%").match("x" + syntax + "y")) << syntax;
    EXPECT_FALSE(search.match(std::string("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!"))) << syntax;
  }
  // "[ab%" matches only texts that begin with a literal "[ab".
  EXPECT_TRUE(AttributeValueSearch("name", "[ab%").match(std::string("[abc")));
  EXPECT_FALSE(AttributeValueSearch("name", "[ab%").match(std::string("abc")));
  // A wildcard also stands for line breaks; "%" alone never matches the empty text.
  EXPECT_TRUE(AnyValueSearch("a%b").match(std::string("a\n\nb")));
  EXPECT_FALSE(AnyValueSearch("%").match(std::string()));
}

TEST(ValueSearchTest, ManyWildcardsOnALongTextAreMatchedWithoutBacktracking)
{
  // Trying every split of this text among the wildcards would take exponential time; the
  // matcher commits to the first place of each piece.
  std::string value;
  for (int i = 0; i < 200; ++i)
  {
    value += "%a";
  }
  const AnyValueSearch search(value + "%b");
  ASSERT_TRUE(search.isValid());
  // 200 "%a" pieces and a final "%b": the text without a 'b' fails, and the one with it matches.
  EXPECT_FALSE(search.match(std::string(100000, 'a')));
  EXPECT_TRUE(search.match(std::string(100000, 'a') + "b"));
  // A text of exactly MAX_QUERY_VALUE_LENGTH bytes is valid; one byte more is not.
  EXPECT_FALSE(AnyValueSearch(std::string(AbstractValueSearch::MAX_QUERY_VALUE_LENGTH + 1, 'a')).isValid());
  EXPECT_TRUE(AnyValueSearch(std::string(AbstractValueSearch::MAX_QUERY_VALUE_LENGTH, 'a')).isValid());
}

// A test name suffix, the repeated piece, a text that must match and one that must not.
struct LongValueCase
{
  const char* name;
  std::string unit;  ///< repeated up to the longest value
  std::string matched;
  std::string missed;
};

class LongestValue : public ::testing::TestWithParam<LongValueCase>
{
};

// A value as long as the cap allows, made of the pieces that make the largest matcher (the most
// wildcard runs, the most values, both, bytes of every kind): it is valid and matches as the
// value says.
TEST_P(LongestValue, IsValidAndMatches)
{
  const std::string& unit = GetParam().unit;
  std::string value;
  // Only whole units are added, so the value never exceeds the cap and falls short of it by less
  // than one unit.
  while (value.size() + unit.size() <= AbstractValueSearch::MAX_QUERY_VALUE_LENGTH)
  {
    value += unit;
  }
  const AnyValueSearch search(value);
  ASSERT_TRUE(search.isValid());
  EXPECT_TRUE(search.match(GetParam().matched));
  EXPECT_FALSE(search.match(GetParam().missed));
}

// Pieces: "%a" runs, many equal values "a", values ending in "a", NUL bytes after wildcards, and
// '-' filling the whole cap, which must not match a single '-'. The lambda makes each case's name
// part of the test name.
INSTANTIATE_TEST_SUITE_P(
  Pieces, LongestValue,
  ::testing::Values(LongValueCase{"WildcardRuns", "%a", std::string(5000, 'a'), std::string(4000, 'a')},
                    LongValueCase{"Values", "a,", "a", "b"},
                    LongValueCase{"ValuesWithWildcards", "%a,", "ba", "ab"},
                    LongValueCase{"EscapedBytes", std::string("%") + '\0', std::string(5000, '\0'), "x"},
                    LongValueCase{"EscapedPunctuation", "-", std::string(AbstractValueSearch::MAX_QUERY_VALUE_LENGTH, '-'),
                                  "-"}),
  [](const ::testing::TestParamInfo<LongValueCase>& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace Command
}  // namespace Zuno
