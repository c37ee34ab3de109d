/*
 * Checks Paging, which cuts a JSON array to a window set by a number or UUID offset and a limit.
 * It also checks createPagingInfo, which writes a block with total, totalPages and previous/next
 * links built from the request URL. numbers() gives a plain array to cut, and each parameterized
 * case traces a window's start and the elements it keeps. The last tests check that offsets
 * outside the list are logged and recorded as events that a later Paging object reports.
 */
#include "Command/Query/Paging.h"

#include <climits>
#include <string>

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <gtest/gtest.h>

#include "Command/RequestBase.h"
#include "Util/testing/JsonTestText.h"
#include "Logging/testing/LogRecorder.h"

namespace Zuno {
namespace Command {
namespace {

using testing::jsonArray;
using testing::jsonText;

// [0,1,...,n-1]
Poco::JSON::Array::Ptr numbers(int n)
{
  Poco::JSON::Array::Ptr array(new Poco::JSON::Array());
  for (int i = 0; i < n; ++i)
  {
    array->add(i);
  }
  return array;
}

// The offset and limit to apply, the JSON text expected to remain, and the start index expected
// back.
struct WindowCase
{
  std::int32_t offset;
  std::int32_t limit;
  std::string kept;
  std::int32_t start;
};

class ArrayPagingTest : public ::testing::TestWithParam<WindowCase>
{
};

TEST_P(ArrayPagingTest, CutsTenElementsToTheWindow)
{
  Poco::JSON::Array::Ptr array = numbers(10);
  // applyArrayPaging cuts the array in place and returns the index of the first kept element.
  EXPECT_EQ(GetParam().start, Paging(GetParam().offset, GetParam().limit).applyArrayPaging(*array));
  EXPECT_EQ(GetParam().kept, jsonText(array));
}

// Traced on ten elements: {8,5} keeps 8,9; a negative offset counts from the end, so -3 starts at
// 7; a negative limit takes elements ending at the offset, so {4,-3} keeps 2..4 and {2,-5} is cut
// at 0; offsets 10 and -11 fall outside and keep nothing; extreme values do not wrap, and
// {-1,INT_MIN} reaches back from 9 over all ten.
INSTANTIATE_TEST_SUITE_P(Windows, ArrayPagingTest,
                         ::testing::Values(WindowCase{8, 5, "[8,9]", 8}, WindowCase{-3, 2, "[7,8]", 7},
                                           WindowCase{4, -3, "[2,3,4]", 2}, WindowCase{2, -5, "[0,1,2]", 0},
                                           WindowCase{10, 5, "[]", 0}, WindowCase{-11, 5, "[]", 0},
                                           WindowCase{0, 25, "[0,1,2,3,4,5,6,7,8,9]", 0},
                                           WindowCase{INT_MIN, 5, "[]", 0}, WindowCase{INT_MAX, -100, "[]", 0},
                                           WindowCase{-1, INT_MIN, "[0,1,2,3,4,5,6,7,8,9]", 0}));

TEST(ArrayPagingTest, AUuidOffsetStartsAtItsElementOrElseAtTheFirst)
{
  const std::string a = "4f1c7c0e-2b7a-4f5e-9a3c-0d2b6f1e8a11";
  const std::string b = "5f1c7c0e-2b7a-4f5e-9a3c-0d2b6f1e8a11";
  const std::string objects = "[{\"id\":\"x\"},{\"id\":\"" + a + "\"},{\"id\":\"y\"},{\"id\":\"z\"}]";
  Poco::JSON::Array::Ptr array = jsonArray(objects);
  // The UUID is matched against each element's "id", so the window starts at index 1.
  EXPECT_EQ(1, Paging(a, "2").applyArrayPaging(*array));
  EXPECT_EQ("[{\"id\":\"" + a + "\"},{\"id\":\"y\"}]", jsonText(array));

  array = jsonArray(objects);
  // An unknown UUID starts the window at the first element.
  EXPECT_EQ(0, Paging(b, "2").applyArrayPaging(*array));
  EXPECT_EQ("[{\"id\":\"x\"},{\"id\":\"" + a + "\"}]", jsonText(array));

  array = jsonArray(objects);
  // With an unknown UUID a negative limit reaches back from index 0, so only the first element
  // stays.
  EXPECT_EQ(0, Paging(b, "-3").applyArrayPaging(*array));
  EXPECT_EQ("[{\"id\":\"x\"}]", jsonText(array));

  array = numbers(3);
  // A limit of zero keeps nothing.
  Paging("0", "0").applyArrayPaging(*array);
  EXPECT_EQ("[]", jsonText(array));
  array = numbers(3);
  // Unparsable offset text leaves the array whole and returns 0.
  EXPECT_EQ(0, Paging("abc", "1").applyArrayPaging(*array));
  EXPECT_EQ("[0,1,2]", jsonText(array));
}

// The request URL, the window, the list total, and the expected block as compact JSON.
struct BlockCase
{
  std::string url;
  std::int32_t offset;
  std::int32_t limit;
  std::uint32_t total;
  std::string block;
};

class PagingBlockTest : public ::testing::TestWithParam<BlockCase>
{
};

TEST_P(PagingBlockTest, CountsPagesAndLinksTheNeighbouringWindows)
{
  const RequestBase request(GetParam().url);
  Poco::JSON::Object::Ptr block(new Poco::JSON::Object());
  Paging::createPagingInfo(request, Paging::PAGING_TYPE_NUMBER, "", GetParam().offset, GetParam().limit,
                           GetParam().total, *block);
  EXPECT_EQ(GetParam().block, jsonText(block));
}

// Traced on total 10: {0,3} gives 4 pages and next offset 3 with no previous; {1,4} gives previous
// 0 rather than -3 and next 5; for offsets inside the list the page count equals
// ceil(offset/limit)+ceil((total-offset)/limit), e.g. {3,4} gives 1+2=3. Links put $limit and
// $offset before the other parameters. Offset -1 only links back, to -4, and a total of 0 gives no
// links.
INSTANTIATE_TEST_SUITE_P(
  Blocks, PagingBlockTest,
  ::testing::Values(
    BlockCase{"/s/r", 0, 3, 10, R"({"limit":3,"next":"/s/r?$limit=3&$offset=3","offset":0,"total":10,"totalPages":4})"},
    BlockCase{"/s/r", 1, 4, 10,
              R"({"limit":4,"next":"/s/r?$limit=4&$offset=5","offset":1,"previous":"/s/r?$limit=4&$offset=0","total":10,"totalPages":4})"},
    BlockCase{"/s/r", 3, 4, 10,
              R"({"limit":4,"next":"/s/r?$limit=4&$offset=7","offset":3,"previous":"/s/r?$limit=4&$offset=0","total":10,"totalPages":3})"},
    BlockCase{"/climate/zones?$offset=2&$limit=2&name=a", 2, 2, 10,
              R"({"limit":2,"next":"/climate/zones?$limit=2&$offset=4&name=a","offset":2,"previous":"/climate/zones?$limit=2&$offset=0&name=a","total":10,"totalPages":5})"},
    BlockCase{"/climate", 0, 5, 10, R"({"limit":5,"next":"/climate?$limit=5&$offset=5","offset":0,"total":10,"totalPages":2})"},
    BlockCase{"/s/r", -1, 3, 10, R"({"limit":3,"offset":-1,"previous":"/s/r?$limit=3&$offset=-4","total":10,"totalPages":4})"},
    BlockCase{"/s/r", 0, 5, 0, R"({"limit":5,"offset":0,"total":0,"totalPages":0})"},
    // Values that would end or split a parameter are encoded, so the link reads back as the query.
    BlockCase{"/s/r?$q=a%26b%25&n=1%2B2", 0, 1, 2,
              R"({"limit":1,"next":"/s/r?$limit=1&$offset=1&$q=a%26b%25&n=1%2B2","offset":0,"total":2,"totalPages":2})"},
    // No offset a client may send wraps.
    BlockCase{"/s/r", INT_MIN, 100, 10, R"({"limit":100,"offset":-2147483648,"total":10,"totalPages":1})"},
    BlockCase{"/s/r", INT_MAX, -100, 10, R"({"limit":-100,"offset":2147483647,"total":10,"totalPages":1})"}));

TEST(PagingBlockTest, OffsetsOutsideTheListAreLoggedAndRecorded)
{
  Zuno::testing::LogRecorder log;
  const RequestBase request("/s/r");
  Poco::JSON::Object block;
  // -20 lies below -10, the lowest offset allowed for 10 elements, so both errors are logged.
  Paging::createPagingInfo(request, Paging::PAGING_TYPE_NUMBER, "", -20, 3, 10, block);
  EXPECT_TRUE(log.contains("Error: Paging offset value -20 outside of range. (-10...9)"));
  EXPECT_TRUE(log.contains("Error: Paging offset value is less than -1: -20"));
  // The event is read through a new Paging object, so it is held outside the instance that logged
  // it.
  EXPECT_EQ(Paging::EVENT_OFFSET_BELOW_MINUS_ONE, Paging(0, 1).getHttpResponse());

  Poco::JSON::Object empty;
  Paging::createPagingInfo(request, Paging::PAGING_TYPE_NUMBER, "", 0, 5, 0, empty);
  // A later call with an empty list replaces the event with EVENT_OFFSET_OUTSIDE.
  EXPECT_EQ(Paging::EVENT_OFFSET_OUTSIDE, Paging(0, 1).getHttpResponse());
}

TEST(PagingBlockTest, TheOffsetIdIsWrittenWhenKnownAndALimitOfZeroGivesOnlyTheTotal)
{
  const RequestBase request("/s/r");
  Poco::JSON::Object::Ptr block(new Poco::JSON::Object());
  Paging::createPagingInfo(request, Paging::PAGING_TYPE_NUMBER, "u1", 0, 5, 3, *block);
  EXPECT_EQ(R"({"limit":5,"offset":0,"offsetId":"u1","total":3,"totalPages":1})", jsonText(block));

  block = new Poco::JSON::Object();
  // For PAGING_TYPE_LIMIT_ZERO the block holds only the total.
  Paging::createPagingInfo(request, Paging::PAGING_TYPE_LIMIT_ZERO, "u1", 0, 0, 3, *block);
  EXPECT_EQ(R"({"total":3})", jsonText(block));
}

}  // namespace
}  // namespace Command
}  // namespace Zuno
