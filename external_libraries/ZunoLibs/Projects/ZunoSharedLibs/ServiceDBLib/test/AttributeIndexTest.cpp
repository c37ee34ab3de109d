/*
 * Tests of AttributeIndex in its simple and array forms. An entry pairs an object id with a value
 * id under an indexed value, and ids flattens find results into such pairs so that their order can
 * be compared. The SimpleIndexTest fixture indexes values of one integer attribute. It shows that
 * re-indexing moves an entry, that entries of one value keep their insertion order, that removal
 * tolerates unknown entries, and that values of another attribute are refused with a log line. The
 * string and array tests cover wildcard matching, null as a key of its own and finding an array by
 * any of its elements.
 */
#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "JSONDataCache/DBData/AttributeIndex.h"
#include "JSONDataCache/DBData/AttributeValue.h"
#include "Logging/testing/LogRecorder.h"

namespace Zuno {
namespace DBData {
namespace {

using Index::IndexEntry;
using Poco::Dynamic::Var;

std::vector<std::pair<std::int64_t, std::int64_t>> ids(const std::vector<IndexEntry>& entries)
{
  std::vector<std::pair<std::int64_t, std::int64_t>> result;
  for (const auto& e : entries)
  {
    result.emplace_back(e.getXObjId(), e.getValueId());
  }
  return result;
}

using Ids = std::vector<std::pair<std::int64_t, std::int64_t>>;

class SimpleIndexTest : public ::testing::Test
{
protected:
  // Indexes the value of object id (value id id * 10) as value.
  AttributeValue index(std::int64_t id, const Var& value)
  {
    // The value id is the object id times ten, so a pair such as {7, 70} in the expectations
    // traces back to object 7.
    AttributeValue v(id, attribute, id * 10);
    v.setValue(value);
    EXPECT_TRUE(simple.update(v, v.getValue()));
    return v;
  }

  Poco::SharedPtr<Attribute> attribute{new Attribute("a", Integer, false)};
  // Declared after attribute, so the attribute already exists when the index is built from it.
  AttributeIndex<Index::SimpleValue> simple{*attribute};
};

TEST_F(SimpleIndexTest, AChangedValueMovesItsEntryToTheNewValue)
{
  index(7, Var(5));
  index(7, Var(6));
  EXPECT_TRUE(simple.find(Var(5)).empty());
  EXPECT_EQ((Ids{{7, 70}}), ids(simple.find(Var(6))));
  EXPECT_EQ(1u, simple.size());
}

TEST_F(SimpleIndexTest, EntriesOfOneValueKeepTheirOrderAndMatchByText)
{
  index(9, Var(5));
  index(3, Var(5));
  index(4, Var(10));
  EXPECT_EQ((Ids{{9, 90}, {3, 30}}), ids(simple.find(Var(5))));
  // The text "5" finds the entries of the integer 5.
  EXPECT_EQ((Ids{{9, 90}, {3, 30}}), ids(simple.find(Var("5"))));
  // Re-indexing with the same value moves the entry to the end of its list.
  index(9, Var(5));
  EXPECT_EQ((Ids{{3, 30}, {9, 90}}), ids(simple.find(Var(5))));
  // Text order: 10 before 5.
  EXPECT_EQ((Ids{{4, 40}, {3, 30}, {9, 90}}), ids(simple.find(Command::WildcardMatcher({"5", "10"}))));
}

TEST_F(SimpleIndexTest, RemovingForgetsTheEntryAndIsHarmlessForUnknownValues)
{
  const AttributeValue seven = index(7, Var(5));
  index(8, Var(5));
  // Removing an entry that is already gone, or one that was never indexed, still returns true.
  EXPECT_TRUE(simple.remove(seven));
  EXPECT_EQ((Ids{{8, 80}}), ids(simple.find(Var(5))));
  EXPECT_TRUE(simple.remove(seven));
  EXPECT_TRUE(simple.remove(AttributeValue(1, attribute, 2)));
}

TEST_F(SimpleIndexTest, ValuesOfAnotherAttributeAreRefused)
{
  testing::LogRecorder log;
  const AttributeValue other(7, new Attribute("b", Integer, false), 70);
  const AttributeValue otherType(7, new Attribute("a", String, false), 70);
  EXPECT_FALSE(simple.update(other, Var(1)));
  EXPECT_FALSE(simple.update(otherType, Var(1)));
  EXPECT_FALSE(simple.remove(other));
  // An attribute with the same name but another type is refused too, so the match does not rest on
  // the name alone.
  EXPECT_EQ((std::vector<std::string>{"Error: Failed to update index for attribute a with value for attribute b",
                                      "Error: Failed to update index for attribute a with value for attribute a",
                                      "Error: Failed to remove index for attribute a"}),
            log.lines());
  // The refused updates added nothing to the index.
  EXPECT_TRUE(simple.find(Var(1)).empty());
}

TEST(StringIndexTest, AMatcherMustCoverTheWholeNonEmptyText)
{
  Poco::SharedPtr<Attribute> attribute(new Attribute("s", String, false));
  AttributeIndex<Index::SimpleValue> index(*attribute);
  std::int64_t id = 1;
  for (const char* text : {"abc", "xabc", ""})
  {
    AttributeValue value(id, attribute, id);
    index.update(value, Var(std::string(text)));
    ++id;
  }
  // Objects 1 to 3 hold "abc", "xabc" and the empty text; object 4 holds null.
  AttributeValue null(id, attribute, id);
  index.update(null, Var());
  // 'a%' finds only "abc": the pattern has to cover the whole text from its start, so "xabc" is
  // left out.
  EXPECT_EQ((Ids{{1, 1}}), ids(index.find(Command::WildcardMatcher({"a%"}))));
  // '%' matches every non-empty text, but neither the empty text nor null.
  EXPECT_EQ((Ids{{1, 1}, {2, 2}}), ids(index.find(Command::WildcardMatcher({"%"}))));
  // Null is a key of its own, after every value.
  EXPECT_EQ((Ids{{4, 4}}), ids(index.find(Var())));
}

TEST(ArrayIndexTest, AnArrayIsFoundByAnyOfItsElements)
{
  Poco::SharedPtr<Attribute> attribute(new Attribute("list", Integer, true));
  AttributeIndex<Index::ArrayValue> index(*attribute);
  AttributeValue first(1, attribute, 10);
  AttributeValue second(2, attribute, 20);
  // empty gets no value, and find with null below returns nothing.
  AttributeValue empty(3, attribute, 30);
  first.setValue(Var(ValueVector{Var(1), Var(2)}));
  second.setValue(Var(ValueVector{Var(2), Var(3)}));
  for (const AttributeValue* value : {&first, &second, &empty})
  {
    EXPECT_TRUE(index.update(*value, value->getValue()));
  }
  // Object 1 holds {1, 2} and object 2 holds {2, 3}, so element 2 finds both, in insertion order.
  EXPECT_EQ((Ids{{1, 10}, {2, 20}}), ids(index.find(Var(2))));
  EXPECT_EQ((Ids{{1, 10}}), ids(index.find(Var(1))));
  EXPECT_EQ((Ids{{2, 20}}), ids(index.find(Command::WildcardMatcher({"3"}))));
  EXPECT_TRUE(index.find(Var()).empty());

  // A value of the wrong form leaves the index as it was.
  EXPECT_THROW(index.update(first, Var(5)), Poco::BadCastException);
  EXPECT_EQ((Ids{{1, 10}}), ids(index.find(Var(1))));
}

}  // namespace
}  // namespace DBData
}  // namespace Zuno
