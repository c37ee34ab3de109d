/*
 * Tests the JSON query pipeline: RequestBase parses a URL into search, sorting, paging, field and
 * expansion criteria, and QueryFilterJSON applies them to an array or a CollectionSource. The
 * result is an output array plus an optional paging block. Helpers build numbered elements, run
 * one query, and reduce the answer to joined ids and the block's text, so most expectations are
 * plain strings. Parameterised suites follow next and previous links across many sizes, offsets
 * and limits. Others count what a source is asked for, and check expansion levels and sort orders.
 * The remaining tests cover single objects, field selection, subscription matching and searches
 * that fail.
 */
#include "Command/Query/QueryFilterJSON.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Command/Query/AnyValueSearch.h"
#include "Command/Query/AttributeValueSearch.h"
#include "Command/Query/FilterParameter.h"
#include "Command/Query/JsonObjectCompare.h"
#include "Command/Query/LevelExpansion.h"
#include "Command/Query/PropertyExpansion.h"
#include "Command/Query/QueryText.h"
#include "Command/Query/SearchFailedException.h"
#include "Command/Query/SortingFilter.h"
#include "Command/Query/SortingParameter.h"
#include "Command/RequestBase.h"
#include "Command/testing/UnreadableValue.h"
#include "Util/JSONTools.h"
#include "Util/testing/JsonTestText.h"

namespace Zuno {
namespace Command {
namespace {

using testing::jsonArray;
using testing::jsonObject;
using testing::jsonText;

// n elements {"id":"e<i>","n":i}.
Poco::JSON::Array::Ptr elements(int n)
{
  Poco::JSON::Array::Ptr array(new Poco::JSON::Array());
  for (int i = 0; i < n; ++i)
  {
    Poco::JSON::Object::Ptr element(new Poco::JSON::Object());
    // Ids are text and "n" is a number, so tests can tell the input order from the order a sort
    // produces.
    element->set("id", "e" + std::to_string(i));
    element->set("n", i);
    array->add(element);
  }
  return array;
}

// The "id" members of the array's objects, joined by ",".
std::string ids(const Poco::JSON::Array& array)
{
  std::string result;
  for (std::size_t i = 0; i < array.size(); ++i)
  {
    // The separator goes before every id but the first, so an empty array gives "". Every element
    // is read as an object, which the output arrays of these tests are.
    result += (i == 0 ? "" : ",") + array.getObject(static_cast<unsigned int>(i))->getValue<std::string>("id");
  }
  return result;
}

// One query's answer reduced to two strings, so expectations can be written as literals.
struct Answer
{
  std::string ids;
  std::string paging;  ///< the block's text, empty without one
};

Answer query(const Poco::JSON::Array& in, const std::string& url)
{
  const RequestBase request(url);
  Poco::JSON::Array out;
  // The pipeline leaves this null when it produces no paging block, as for an unpaged list of 25
  // or fewer elements.
  Poco::SharedPtr<Poco::JSON::Object> paging;
  QueryFilterJSON::filterJSONArrayByQuery(in, request, out, paging);
  // A missing block becomes "", so tests write "no block" as an empty string.
  return Answer{ids(out), paging.isNull() ? std::string() : jsonText(paging)};
}

TEST(QueryFilterJSONTest, MoreThanTwentyFiveElementsGetTheDefaultPage)
{
  // With no $limit the default page holds 25 elements. 26 elements give the first 25, and a "next"
  // link at offset 25. totalPages is 2 because 26 elements make 25 + 1.
  const Answer page = query(*elements(26), "/s/r");
  EXPECT_EQ(ids(*elements(25)), page.ids);
  EXPECT_EQ(R"({"limit":25,"next":"/s/r?$limit=25&$offset=25","offset":0,"offsetId":"e0","total":26,"totalPages":2})",
            page.paging);

  // Exactly 25 elements fit the default page, so no block is produced at all.
  const Answer whole = query(*elements(25), "/s/r");
  EXPECT_EQ(ids(*elements(25)), whole.ids);
  EXPECT_EQ("", whole.paging);
}

TEST(QueryFilterJSONTest, ANegativeLimitEndsThePageAtTheOffsetAndItsNextPageRightBeforeIt)
{
  // Offset -1 counts from the end and names e29. Limit -10 takes the ten elements ending there,
  // e20..e29. The block reports offset 20, the first element shown, and "next" points at 19, the
  // element just before the page.
  const Answer page = query(*elements(30), "/s/r?$offset=-1&$limit=-10");
  EXPECT_EQ("e20,e21,e22,e23,e24,e25,e26,e27,e28,e29", page.ids);
  EXPECT_EQ(
    R"({"limit":-10,"next":"/s/r?$limit=-10&$offset=19","offset":20,"offsetId":"e20","total":30,"totalPages":3})",
    page.paging);
  // Following that link gives the ten elements ending at position 19.
  EXPECT_EQ("e10,e11,e12,e13,e14,e15,e16,e17,e18,e19", query(*elements(30), "/s/r?$limit=-10&$offset=19").ids);

  // A window cut short by the first element leads on to the elements right after it.
  const Answer start = query(*elements(30), "/s/r?$offset=3&$limit=-10");
  // Offset 3 with limit -10 would reach back past e0, so the page is cut to e0..e3 and has no
  // "next". Its "previous" starts at 13 = 3 + 10, whose backward window is e4..e13.
  EXPECT_EQ("e0,e1,e2,e3", start.ids);
  EXPECT_EQ(R"({"limit":-10,"offset":0,"offsetId":"e0","previous":"/s/r?$limit=-10&$offset=13","total":30,"totalPages":4})",
            start.paging);
}

TEST(QueryFilterJSONTest, OffsetsThatNameNoElementOrLieBeyondTheList)
{
  // An offset that is neither a number nor any element's id leaves paging at the start, so the
  // first two elements come back.
  EXPECT_EQ("e0,e1", query(*elements(5), "/s/r?$offset=4f1c7c0e-2b7a-4f5e-9a3c-0d2b6f1e8a11&$limit=2").ids);
  // Offset 5 of 5 elements names nothing. The page is empty, but a block is still produced, with
  // no offsetId and no links. totalPages is 3 for 5 elements in pages of 2.
  const Answer beyond = query(*elements(5), "/s/r?$offset=5&$limit=2");
  EXPECT_EQ("", beyond.ids);
  EXPECT_EQ(R"({"limit":2,"offset":5,"total":5,"totalPages":3})", beyond.paging);
  // The smallest int lies before the list however it is counted. The page is empty and the block
  // reports the offset unchanged.
  const Answer before = query(*elements(5), "/s/r?$offset=-2147483648&$limit=5");
  EXPECT_EQ("", before.ids);
  EXPECT_EQ(R"({"limit":5,"offset":-2147483648,"total":5,"totalPages":1})", before.paging);
}

// One page of a list of the given size: the positions of its elements and its paging block.
struct Page
{
  // Values of "n" of the page's elements, in answer order.
  std::vector<int> positions;
  // Null when the pipeline produced no paging block.
  Poco::JSON::Object::Ptr block;

  std::string link(const char* name) const
  {
    // A missing block and a missing member both give "", so callers treat "" as "no such link".
    return block && block->has(name) ? block->getValue<std::string>(name) : std::string();
  }
};

Page page(int size, const std::string& url)
{
  const RequestBase request(url);
  Poco::JSON::Array out;
  Poco::SharedPtr<Poco::JSON::Object> paging;
  QueryFilterJSON::filterJSONArrayByQuery(*elements(size), request, out, paging);
  Page result;
  for (std::size_t i = 0; i < out.size(); ++i)
  {
    result.positions.push_back(out.getObject(static_cast<unsigned int>(i))->getValue<int>("n"));
  }
  if (!paging.isNull())
  {
    // The block is reparsed from its text into a fresh object, so the page keeps no pointer shared
    // with the pipeline.
    result.block = jsonObject(jsonText(paging));
  }
  return result;
}

// The positions of the pages reached by following the link from the page on (not the page's
// own), in the order visited; a chain longer than the list fails.
std::vector<int> follow(int size, const Page& from, const char* link)
{
  std::vector<int> visited;
  Page current = from;
  // Each page of a real chain holds at least one element, so more hops than elements means the
  // links loop. In that case the test reports a failure instead of running forever.
  for (int steps = 0; !current.link(link).empty(); ++steps)
  {
    if (steps > size)
    {
      ADD_FAILURE() << "the " << link << " links do not end";
      break;
    }
    // A link is a complete URL with its query, run against a new list of the same size.
    current = page(size, current.link(link));
    visited.insert(visited.end(), current.positions.begin(), current.positions.end());
  }
  return visited;
}

// The vector is taken by value, so the caller's order stays as visited.
std::vector<int> sorted(std::vector<int> positions)
{
  std::sort(positions.begin(), positions.end());
  return positions;
}

// Both bounds are inclusive. range(0, -1) is empty, which is what a list of size 0 expects.
std::vector<int> range(int first, int last)
{
  std::vector<int> result;
  for (int i = first; i <= last; ++i)
  {
    result.push_back(i);
  }
  return result;
}

struct LinkCase
{
  int size;
  int offset;
  int limit;
};

// Found by gtest through argument-dependent lookup, so a failing case is named by its parameters
// rather than by raw bytes.
void PrintTo(const LinkCase& tested, std::ostream* out)
{
  *out << tested.size << " elements, $offset=" << tested.offset << "&$limit=" << tested.limit;
}

class PagingLinks : public ::testing::TestWithParam<LinkCase>
{
};

// From any page, "next" visits each element from the page on once, in the direction of paging
// (a negative limit pages towards the first element), and ends; "previous" reaches every
// element on the other side and ends, so that no element is out of reach of the links.
TEST_P(PagingLinks, FollowingThemVisitsEveryElementOnce)
{
  const LinkCase tested = GetParam();
  const std::string query = "/s/r?$offset=" + std::to_string(tested.offset) + "&$limit=" + std::to_string(tested.limit);
  const Page first = page(tested.size, query);
  ASSERT_TRUE(first.block);
  // Offsets at or past the size, or further back than -size, name no element: for 30 elements, 30
  // and -31. With size 0, every offset lands here.
  if (tested.offset >= tested.size || tested.offset < -tested.size)
  {
    EXPECT_TRUE(first.positions.empty());
    EXPECT_EQ(tested.offset, first.block->getValue<int>("offset"));
    EXPECT_EQ("", first.link("next"));
    EXPECT_EQ("", first.link("previous"));
    return;
  }
  ASSERT_FALSE(first.positions.empty());
  // The block's offset is the first position shown, also when the requested offset counted from
  // the end.
  EXPECT_EQ(first.positions.front(), first.block->getValue<int>("offset"));
  const bool forwards = tested.limit > 0;

  std::vector<int> onwards = first.positions;
  const auto next = follow(tested.size, first, "next");
  onwards.insert(onwards.end(), next.begin(), next.end());
  // Forward pages must reach every position from the first page to the end; backward pages, every
  // position from 0 to the page's last one. Sorting hides the visiting order, but a repeat or a
  // gap changes the vector.
  EXPECT_EQ(forwards ? range(first.positions.front(), tested.size - 1) : range(0, first.positions.back()),
            sorted(onwards));

  auto reached = follow(tested.size, first, "previous");
  reached.insert(reached.end(), onwards.begin(), onwards.end());
  std::sort(reached.begin(), reached.end());
  // "previous" pages may overlap the starting page, as the clipped window at the list's start
  // does, so repeats are dropped before checking that the whole list is reachable.
  reached.erase(std::unique(reached.begin(), reached.end()), reached.end());
  EXPECT_EQ(range(0, tested.size - 1), reached);
}

// 5 sizes × 11 offsets × 6 limits give 330 cases. The sizes sit at and around multiples of 10 and
// 30, so last pages are full or partial, and the offsets include both ends and one step past them.
std::vector<LinkCase> linkCases()
{
  std::vector<LinkCase> cases;
  for (const int size : {0, 1, 29, 30, 31})
  {
    for (const int offset : {0, 1, 5, 29, 30, 31, -1, -2, -5, -30, -31})
    {
      for (const int limit : {1, 10, 100, -1, -10, -100})
      {
        cases.push_back(LinkCase{size, offset, limit});
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(SizesOffsetsAndLimits, PagingLinks, ::testing::ValuesIn(linkCases()));

// Paging from the first page to the end and back again visits every element once each way, on
// as many pages as the block counts.
TEST(PagingLinksTest, ThereAndBackFromTheFirstPageVisitEveryElementOnceEachWay)
{
  for (const int size : {1, 29, 30, 31})
  {
    for (const int limit : {1, 10, 30, 100, -1, -10, -30, -100})
    {
      SCOPED_TRACE(std::to_string(size) + " elements, $limit=" + std::to_string(limit));
      // Forward paging starts at the first element; backward paging at the last one, offset -1.
      const int start = limit > 0 ? 0 : -1;
      const Page first = page(size, "/s/r?$offset=" + std::to_string(start) + "&$limit=" + std::to_string(limit));
      ASSERT_TRUE(first.block);
      std::vector<int> there = first.positions;
      Page last = first;
      int pages = 1;
      // The bound on pages stops a looping chain, as in follow.
      while (!last.link("next").empty() && pages <= size)
      {
        last = page(size, last.link("next"));
        there.insert(there.end(), last.positions.begin(), last.positions.end());
        ++pages;
      }
      EXPECT_EQ(range(0, size - 1), sorted(there));
      // Equal counts together with the sorted match show that no element was visited twice.
      EXPECT_EQ(static_cast<std::size_t>(size), there.size());
      // The first page's totalPages must equal the number of pages actually walked.
      EXPECT_EQ(pages, first.block->getValue<int>("totalPages"));

      // The walk back starts from the last page reached, keeping its elements once.
      std::vector<int> back = last.positions;
      const auto previous = follow(size, last, "previous");
      back.insert(back.end(), previous.begin(), previous.end());
      EXPECT_EQ(range(0, size - 1), sorted(back));
      EXPECT_EQ(static_cast<std::size_t>(size), back.size());
    }
  }
}

TEST(QueryFilterJSONTest, ElementsLackingTheSortMemberComeFirstAscendingAndLastDescending)
{
  Poco::JSON::Array::Ptr in =
    jsonArray(R"([{"id":"a","k":2},{"id":"b"},{"id":"c","k":1},{"id":"d","k":null},{"id":"e"}])");
  // Ascending order puts the missing members first (b before e, input order), then null (d), then
  // the numbers 1 (c) and 2 (a). Descending reverses the kinds, but b stays before e because equal
  // elements keep their order.
  EXPECT_EQ("b,e,d,c,a", query(*in, "/s/r?$sortby=k").ids);
  EXPECT_EQ("a,c,d,b,e", query(*in, "/s/r?$sortby=-k").ids);
}

TEST(QueryFilterJSONTest, FieldsAreSelectedAfterSortingAndPaging)
{
  // The sort key "k" is dropped from the answer, so sorting must happen before fields are cut.
  Poco::JSON::Array::Ptr in = jsonArray(R"([{"id":"a","k":2,"x":1},{"id":"b","k":1,"x":2},{"id":"c","k":3,"x":3}])");
  const RequestBase request("/s/r?$sortby=-k&$fields=x&$limit=2");
  Poco::JSON::Array out;
  // This overload takes no paging argument. The limit of 2 still cuts the page.
  QueryFilterJSON::filterJSONArrayByQuery(*in, request, out);
  EXPECT_EQ(R"([{"id":"c","x":3},{"id":"a","x":1}])", jsonText(Poco::JSON::Array::Ptr(new Poco::JSON::Array(out))));
}

TEST(QueryFilterJSONTest, SearchesNarrowTheListBeforeItIsPaged)
{
  Poco::JSON::Array::Ptr in = elements(40);
  // The number 7 adds an element but no object, so totals count only the 40 objects.
  in->add(7);  // not an object: never in an answer
  // %25 decodes to %, giving the prefix search "1%". Ids start with "e", so only n = 1 and 10..19
  // match: 11 elements, below the default page, hence no block.
  const Answer ones = query(*in, "/s/r?$q=1%25");
  EXPECT_EQ("e1,e10,e11,e12,e13,e14,e15,e16,e17,e18,e19", ones.ids);
  EXPECT_EQ("", ones.paging);
  EXPECT_EQ("", query(*in, "/s/r?$q=nothing").ids);
  // Several free-text searches must all match, each some member.
  EXPECT_EQ("e1,e10,e11,e12,e13,e14,e15,e16,e17,e18,e19", query(*in, "/s/r?$q=1%25&$q=e%25").ids);
  // "%11" matches values ending in 11. Only n = 11 and id "e11" do, and both belong to one
  // element.
  EXPECT_EQ("e11", query(*in, "/s/r?$q=1%25&$q=%2511").ids);
  // Comma-separated values are alternatives for one member. Different members, as in the next
  // line, must all match.
  EXPECT_EQ("e3,e30", query(*in, "/s/r?n=3,30").ids);
  EXPECT_EQ("e3", query(*in, "/s/r?n=3,30&id=e3").ids);
  EXPECT_EQ("", query(*in, "/s/r?missing=3").ids);
  // A search that every element passes still gets the default page, counting only them.
  const Answer all = query(*in, "/s/r?id=e%25");
  // Counting commas plus one gives the number of ids on the page: the default 25, out of a total
  // of 40.
  EXPECT_EQ(25u, static_cast<std::size_t>(std::count(all.ids.begin(), all.ids.end(), ',') + 1));
  EXPECT_NE(std::string::npos, all.paging.find("\"total\":40"));
}

TEST(QueryFilterJSONTest, TheInputMayBeTheOutput)
{
  Poco::JSON::Array::Ptr in = elements(30);
  const RequestBase request("/s/r?$sortby=-n&$limit=3");
  // The same array serves as input and output, and afterwards holds only the answer.
  QueryFilterJSON::filterJSONArrayByQuery(*in, request, *in);
  EXPECT_EQ("e29,e28,e27", ids(*in));
}

TEST(QueryFilterJSONTest, ASingleElementIsOnlyCutToItsFieldsAndExpanded)
{
  Poco::JSON::Object::Ptr in = jsonObject(R"({"id":"a","k":1,"ref":{"id":"r","name":"n","x":1},"x":2})");
  Poco::JSON::Object out;
  // A single object ignores sorting and free-text searches. $fields=ref keeps "id" with "ref", and
  // $expand=0 cuts the nested object to its reserved "id" and "name".
  QueryFilterJSON::filterJSONObjectByQuery(*in, RequestBase("/s/r/x?$fields=ref&$sortby=k&$q=zzz&$expand=0"), out);
  EXPECT_EQ(R"({"id":"a","ref":{"id":"r","name":"n"}})", jsonText(Poco::JSON::Object::Ptr(new Poco::JSON::Object(out))));

  Poco::JSON::Object whole;
  // A paging parameter does not empty a single object.
  QueryFilterJSON::filterJSONObjectByQuery(*jsonObject(R"({"id":"a","x":1})"), RequestBase("/s/r/x?$limit=0"), whole);
  EXPECT_EQ(R"({"id":"a","x":1})", jsonText(Poco::JSON::Object::Ptr(new Poco::JSON::Object(whole))));
}

// The elements of an array, counting what the pipeline asks of them.
class CountingSource : public CollectionSource
{
public:
  // The array is held by reference and must outlive the source.
  explicit CountingSource(const Poco::JSON::Array& array) : m_array(array) {}

  std::size_t size() const override { return m_array.size(); }
  const Poco::JSON::Object& element(std::size_t index) override
  {
    ++read;
    return object(index);
  }
  const Poco::JSON::Object& members(std::size_t index, const std::vector<std::string>& names) override
  {
    ++sortKeys;
    sortedBy = names;
    return object(index);
  }
  std::string idText(std::size_t index) override { return idTextOf(object(index)); }
  Poco::SharedPtr<Poco::JSON::Object> take(std::size_t index) override
  {
    ++taken;
    return copyObject(object(index));
  }

  int read = 0;
  int sortKeys = 0;
  int taken = 0;
  std::vector<std::string> sortedBy;

private:
  const Poco::JSON::Object& object(std::size_t index) const
  {
    // The element at the index is assumed to be an object, which every element built here is.
    return *Util::JSONTools::extractJsonObject(m_array.get(static_cast<unsigned int>(index)));
  }

  const Poco::JSON::Array& m_array;
};

struct ReadingCase
{
  std::string url;
  int read;      ///< elements read whole
  int sortKeys;  ///< elements read for their sorted members
  int taken;     ///< elements answered
};

class SourceReadingTest : public ::testing::TestWithParam<ReadingCase>
{
};

TEST_P(SourceReadingTest, ASourceIsAskedOnlyForWhatTheQueryReadsAndGivesTheArraysAnswer)
{
  Poco::JSON::Array::Ptr in = elements(40);
  const RequestBase request(GetParam().url);
  CountingSource source(*in);
  Poco::JSON::Array out;
  Poco::SharedPtr<Poco::JSON::Object> paging;
  // The pipeline reads through the source interface, so the counters show which reads each query
  // needs.
  QueryFilterJSON::filterCollectionByQuery(source, request, out, paging);
  EXPECT_EQ(GetParam().read, source.read) << GetParam().url;
  EXPECT_EQ(GetParam().sortKeys, source.sortKeys) << GetParam().url;
  EXPECT_EQ(GetParam().taken, source.taken) << GetParam().url;
  if (source.sortKeys != 0)
  {
    // The recorded names carry no direction sign: "-n,id" and "n,-id" both give {"n","id"}.
    EXPECT_EQ((std::vector<std::string>{"n", "id"}), source.sortedBy) << GetParam().url;
  }
  // The same query over the plain array must give the same ids and block as through the source.
  const Answer fromArray = query(*in, GetParam().url);
  EXPECT_EQ(fromArray.ids, ids(out)) << GetParam().url;
  EXPECT_EQ(fromArray.paging, paging.isNull() ? std::string() : jsonText(paging)) << GetParam().url;
}

// Plain paging takes only the elements answered, and limit 0 takes none. A sort reads the sort
// members of all 40 and takes 4. Free text reads all 40 whole. An attribute search reads 40 whole
// and then sorts only its 2 matches.
INSTANTIATE_TEST_SUITE_P(
  Queries, SourceReadingTest,
  ::testing::Values(ReadingCase{"/s/r", 0, 0, 25}, ReadingCase{"/s/r?$offset=-3&$limit=-2", 0, 0, 2},
                    ReadingCase{"/s/r?$limit=0", 0, 0, 0}, ReadingCase{"/s/r?$sortby=-n,id&$limit=4", 0, 40, 4},
                    ReadingCase{"/s/r?$q=1%25", 40, 0, 11}, ReadingCase{"/s/r?n=3,30&$sortby=n,-id", 40, 2, 2},
                    ReadingCase{"/s/r?$offset=4f1c7c0e-2b7a-4f5e-9a3c-0d2b6f1e8a11&$limit=3&$fields=n", 0, 0, 3}));

struct ExpansionCase
{
  std::string expand;
  std::string expanded;
};

class ExpansionTest : public ::testing::TestWithParam<ExpansionCase>
{
};

// An element with a chain of references three deep, inside an array member and a plain one.
const char* const NESTED = R"({"id":"a","list":[{"id":"b","r":{"id":"c","r":{"id":"d","x":3},"x":2},"x":1}],"s":"t"})";

TEST_P(ExpansionTest, NestedObjectsBeyondTheLevelKeepOnlyTheirReservedMembers)
{
  // The element is wrapped in an array, so the array path applies $expand.
  Poco::JSON::Array::Ptr in = jsonArray(std::string("[") + NESTED + "]");
  const RequestBase request("/s/r?$expand=" + GetParam().expand);
  Poco::JSON::Array out;
  QueryFilterJSON::filterJSONArrayByQuery(*in, request, out);
  EXPECT_EQ("[" + GetParam().expanded + "]", jsonText(Poco::JSON::Array::Ptr(new Poco::JSON::Array(out))));
}

// Level 0 keeps top-level members but cuts objects in "list" to "id". Each further level keeps one
// more depth, and level 3 leaves the whole chain. Naming "list" expands one level beneath it,
// while naming "s", which holds no object, acts like level 0.
INSTANTIATE_TEST_SUITE_P(
  Levels, ExpansionTest,
  ::testing::Values(ExpansionCase{"0", R"({"id":"a","list":[{"id":"b"}],"s":"t"})"},
                    ExpansionCase{"1", R"({"id":"a","list":[{"id":"b","r":{"id":"c"},"x":1}],"s":"t"})"},
                    ExpansionCase{"2", R"({"id":"a","list":[{"id":"b","r":{"id":"c","r":{"id":"d"},"x":2},"x":1}],"s":"t"})"},
                    ExpansionCase{"3", NESTED}, ExpansionCase{"list", R"({"id":"a","list":[{"id":"b","r":{"id":"c"},"x":1}],"s":"t"})"},
                    ExpansionCase{"s", R"({"id":"a","list":[{"id":"b"}],"s":"t"})"}));

TEST(ExpansionTest, AnArrayThatDoesNotStartWithAnObjectIsLeftAlone)
{
  Poco::JSON::Object::Ptr object = jsonObject(R"({"a":[1,{"id":"x","y":1}],"b":[{"id":"x","y":1},2]})");
  // "a" starts with a number and is untouched. "b" starts with an object, so its objects are cut
  // to "id" while the 2 stays.
  LevelExpansion("0").apply(*object);
  EXPECT_EQ(R"({"a":[1,{"id":"x","y":1}],"b":[{"id":"x"},2]})", jsonText(object));
}

struct OrderCase
{
  std::string elements;  ///< JSON array of objects with "id"
  std::string sortby;
  std::string ids;
};

class SortingTest : public ::testing::TestWithParam<OrderCase>
{
};

TEST_P(SortingTest, OrdersStablyByKindThenValue)
{
  QueryFilterJSON::Objects list;
  Poco::JSON::Array::Ptr in = jsonArray(GetParam().elements);
  for (std::size_t i = 0; i < in->size(); ++i)
  {
    list.push_back(in->getObject(static_cast<unsigned int>(i)));
  }
  // The list is sorted in place.
  QueryFilterJSON::applySorting(SortingParameter(GetParam().sortby), list);
  std::string result;
  for (const auto& object : list)
  {
    result += (result.empty() ? "" : ",") + object->getValue<std::string>("id");
  }
  EXPECT_EQ(GetParam().ids, result) << GetParam().sortby;
}

// Text compares by byte, so "B" precedes "a" and "a" precedes "ab". Integers and decimals compare
// together. false precedes true. The empty object comes first, then "x" before "y". Arrays go
// shorter first, then element by element: [] < [9] < [3,1] < [3,4].
INSTANTIATE_TEST_SUITE_P(
  Orders, SortingTest,
  ::testing::Values(
    OrderCase{R"([{"id":"1","k":"b"},{"id":"2","k":"B"},{"id":"3","k":"ab"},{"id":"4","k":"a"}])", "k", "2,4,3,1"},
    OrderCase{R"([{"id":"1","k":10},{"id":"2","k":2},{"id":"3","k":-1},{"id":"4","k":2.5}])", "k", "3,2,4,1"},
    OrderCase{R"([{"id":"1","k":true},{"id":"2","k":false}])", "k", "2,1"},
    OrderCase{R"([{"id":"1","k":{"id":"y"}},{"id":"2","k":{"id":"x"}},{"id":"3","k":{}}])", "k", "3,2,1"},
    OrderCase{R"([{"id":"1","k":[3,4]},{"id":"2","k":[9]},{"id":"3","k":[3,1]},{"id":"4","k":[]}])", "k", "4,2,3,1"},
    // Mixed kinds: missing < null < boolean < number < text < array < object.
    OrderCase{R"([{"id":"1","k":{"id":"a"}},{"id":"2","k":[1]},{"id":"3","k":"t"},{"id":"4","k":5},{"id":"5","k":false},{"id":"6","k":null},{"id":"7"}])",
              "k", "7,6,5,4,3,2,1"},
    OrderCase{R"([{"id":"1","k":{"id":"a"}},{"id":"2","k":"t"},{"id":"3","k":null},{"id":"4"}])", "-k", "1,2,3,4"},
    // Equal elements keep their order, whichever the direction; the second field decides among them.
    OrderCase{R"([{"id":"1","k":1},{"id":"2","k":0},{"id":"3","k":1},{"id":"4","k":0}])", "k", "2,4,1,3"},
    OrderCase{R"([{"id":"1","k":1},{"id":"2","k":0},{"id":"3","k":1},{"id":"4","k":0}])", "-k", "1,3,2,4"},
    OrderCase{R"([{"id":"1","k":1,"m":1},{"id":"2","k":0,"m":5},{"id":"3","k":1,"m":0}])", "k,-m", "2,1,3"},
    OrderCase{R"([{"id":"3"},{"id":"1"},{"id":"2"}])", "", "3,1,2"}));

TEST(SortingTest, IntegersCompareExactlyAcrossSignednessAndNaNSortsAfterEveryNumber)
{
  Poco::JSON::Object::Ptr big(new Poco::JSON::Object());
  big->set("id", "big");
  // The largest unsigned value must sort above -1. The expected order holds only if values of both
  // signednesses compare exactly.
  big->set("k", std::numeric_limits<Poco::UInt64>::max());
  Poco::JSON::Object::Ptr negative(new Poco::JSON::Object());
  negative->set("id", "negative");
  negative->set("k", Poco::Int64(-1));
  Poco::JSON::Object::Ptr nan(new Poco::JSON::Object());
  nan->set("id", "nan");
  nan->set("k", std::nan(""));
  Poco::JSON::Object::Ptr small(new Poco::JSON::Object());
  small->set("id", "small");
  small->set("k", Poco::UInt64(3));

  QueryFilterJSON::Objects list{big, nan, small, negative};
  QueryFilterJSON::applySorting(SortingParameter("k"), list);
  // NaN lands after every number, in either input position.
  EXPECT_EQ((QueryFilterJSON::Objects{negative, small, big, nan}), list);

  const JsonObjectCompare compare(SortingParameter("k"));
  // Comparing NaN with itself reports false, as a strict weak ordering for sorting requires.
  EXPECT_FALSE(compare(nan, nan));
  // Two empty values compare EQUAL.
  EXPECT_EQ(JsonObjectCompare::EQUAL, JsonObjectCompare::compareValues(Poco::Dynamic::Var(), Poco::Dynamic::Var(), 0));

  // The filter class sorts a copy and leaves its input as it was.
  const QueryFilterJSON::Objects input{big, small};
  // execute returns a sorted copy, which the next two checks confirm against the untouched input.
  SortingFilter<QueryFilterJSON::Objects, JsonObjectCompare> filter{JsonObjectCompare(SortingParameter("k"))};
  EXPECT_EQ((QueryFilterJSON::Objects{small, big}), filter.execute(input));
  EXPECT_EQ(big, input.front());
}

TEST(FieldSelectionTest, InPlaceAndCopyingSelectionsKeepTheReservedMembersAndPageArrays)
{
  Poco::JSON::Object::Ptr object = jsonObject(R"({"id":"a","foo":1,"name":"n","values":[1,2,3,4,5]})");
  // "bar" names no member, so only the reserved "id" and "name" remain.
  FilterParameter("bar").applyFilter(*object);
  EXPECT_EQ(R"({"id":"a","name":"n"})", jsonText(object));

  Poco::JSON::Object::Ptr source = jsonObject(R"({"b":2,"a":1,"id":"x","c":3,"values":[1,2,3,4,5]})");
  Poco::JSON::Object::Ptr target(new Poco::JSON::Object());
  target->set("old", 1);
  // The copying form replaces the target's contents, dropping "old". The paging spec keeps the
  // first 2 entries of "values".
  FilterParameter("a,b,values($offset:0,$limit:2)").applyFilter(*source, *target);
  EXPECT_EQ(R"({"a":1,"b":2,"id":"x","values":[1,2]})", jsonText(target));
  // The source's array keeps all five entries.
  EXPECT_EQ(R"([1,2,3,4,5])", jsonText(source->get("values")));

  Poco::JSON::Array::Ptr array = jsonArray(R"([{"id":"a","values":[1,2,3]},5,{"id":"b","values":[4]}])");
  // Applied to an array, the selection cuts each object, leaves the number 5 alone, and limit 0
  // empties each "values".
  FilterParameter("values($offset:0,$limit:0)").applyFilter(*array);
  EXPECT_EQ(R"([{"id":"a","values":[]},5,{"id":"b","values":[]}])", jsonText(array));
}

TEST(SubscriptionTestsTest, ElementsConcernASubscriptionWhenEverySearchFindsThem)
{
  Poco::JSON::Object::Ptr element = jsonObject(R"({"id":"a","name":"lamp","level":3})");
  // These pull one kind of search criterion out of a parsed URL.
  const auto freeTexts = [](const std::string& url) {
    QueryFilterJSON::FreeTextSearches out;
    RequestBase::extractCriteria(out, RequestBase(url).getSearchCriteria());
    return out;
  };
  const auto attributes = [](const std::string& url) {
    QueryFilterJSON::AttributeSearches out;
    RequestBase::extractCriteria(out, RequestBase(url).getSearchCriteria());
    return out;
  };
  // With no searches, every element concerns the subscription.
  EXPECT_TRUE(QueryFilterJSON::findContainedFreetexts(*element, freeTexts("/s/r")));
  EXPECT_TRUE(QueryFilterJSON::findContainedFreetexts(*element, freeTexts("/s/r?$q=la%25&$q=3")));
  EXPECT_FALSE(QueryFilterJSON::findContainedFreetexts(*element, freeTexts("/s/r?$q=la%25&$q=4")));
  // A null search pointer finds nothing, so the element does not match.
  EXPECT_FALSE(QueryFilterJSON::findContainedFreetexts(*element, {Poco::SharedPtr<AnyValueSearch>()}));
  EXPECT_TRUE(QueryFilterJSON::findContainedAttributePairs(*element, attributes("/s/r?level=3&name=l%25")));
  EXPECT_FALSE(QueryFilterJSON::findContainedAttributePairs(*element, attributes("/s/r?level=3&size=1")));

}

// A search that cannot tell whether an element matches stops the pipeline with a failure that
// names the search (never what the value threw), the output as it was.
TEST(QueryFilterJSONTest, ASearchThatCannotReadAValueFailsNamingItAndLeavesTheOutputAlone)
{
  const struct
  {
    std::string query;
    std::string message;
  } cases[] = {
    {"$q=lamp", "The search $q=lamp could not be completed"},
    {"name=la%25", "The search name=la% could not be completed"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.query);
    Poco::JSON::Array::Ptr in = jsonArray(R"([{"id":"a","name":"desk"}])");
    Poco::JSON::Object::Ptr unreadable(new Poco::JSON::Object());
    unreadable->set("id", "b");
    // The second element's "name" is a value the searches cannot read; the readable first element
    // comes before it.
    unreadable->set("name", Poco::Dynamic::Var(testing::UnreadableValue()));
    in->add(unreadable);
    const RequestBase request("/s/r?" + c.query);
    Poco::JSON::Array out;
    // A marker entry shows that a failed search leaves the output as it was.
    out.add("before");
    Poco::SharedPtr<Poco::JSON::Object> paging;
    try
    {
      QueryFilterJSON::filterJSONArrayByQuery(*in, request, out, paging);
      ADD_FAILURE() << "no failure";
    }
    catch (const SearchFailedException& failure)
    {
      EXPECT_EQ(c.message, failure.what());
    }
    EXPECT_EQ(R"(["before"])", jsonText(out));
    // The paging block stays null when the search fails.
    EXPECT_TRUE(paging.isNull());
  }
}

}  // namespace
}  // namespace Command
}  // namespace Zuno
