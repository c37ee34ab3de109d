#include <string>

#include <gtest/gtest.h>

#include <Poco/Exception.h>
#include <Poco/JSON/Parser.h>

#include "Command/WebSocketResponseObject.h"
#include "SubscriptionHandling/SubscriptionObject.h"

namespace Zuno {
namespace Service {
namespace {

Poco::Dynamic::Var parse(const std::string& text)
{
  return Poco::JSON::Parser().parse(text);
}

/// A notification whose "data" (and "paging", when given) are parsed from the texts.
NotificationPtr notification(const std::string& data, const std::string& paging = "")
{
  NotificationPtr result = new Command::WebSocketResponseObject();
  const Poco::Dynamic::Var value = parse(data);
  if (value.type() == typeid(Poco::JSON::Array::Ptr))
  {
    result->setData(value.extract<Poco::JSON::Array::Ptr>());
  }
  else
  {
    result->setData(value.extract<Poco::JSON::Object::Ptr>());
  }
  if (!paging.empty())
  {
    result->setPaging(parse(paging).extract<Poco::JSON::Object::Ptr>());
  }
  return result;
}

struct CompareCase
{
  const char* a;
  const char* b;
  bool equal;
};

void PrintTo(const CompareCase& c, std::ostream* out)
{
  *out << c.a << " vs " << c.b;
}

class FirstLevelCompare : public ::testing::TestWithParam<CompareCase>
{
};

TEST_P(FirstLevelCompare, ComparesTopLevelMembersFullyAndNestedObjectsByIdentityOnly)
{
  const Poco::JSON::Object::Ptr a = parse(GetParam().a).extract<Poco::JSON::Object::Ptr>();
  const Poco::JSON::Object::Ptr b = parse(GetParam().b).extract<Poco::JSON::Object::Ptr>();
  EXPECT_EQ(GetParam().equal, SubscriptionObject::firstLevelCompare(*a, *b, 0));
  EXPECT_EQ(GetParam().equal, SubscriptionObject::firstLevelCompare(*b, *a, 0));
}

INSTANTIATE_TEST_SUITE_P(
  DepthZero, FirstLevelCompare,
  ::testing::Values(CompareCase{R"({"a":1,"b":{"id":"x","v":1}})", R"({"a":1,"b":{"id":"x","v":2}})", true},
                    CompareCase{R"({"a":1})", R"({"a":"1"})", true},
                    CompareCase{R"({"a":1})", R"({"b":1})", false},
                    CompareCase{R"({"a":[1,2]})", R"({"a":[2,1]})", false},
                    CompareCase{R"({"a":1})", R"({"a":1,"c":2})", false},
                    CompareCase{R"({"b":{"id":"x"}})", R"({"b":{"id":"y"}})", false},
                    CompareCase{R"({"b":{"name":"n","uri":"/s/r/1"}})", R"({"b":{"name":"n","uri":"/s/r/2"}})", false},
                    CompareCase{R"({"a":[{"id":1,"v":1}]})", R"({"a":[{"id":1,"v":2}]})", true},
                    CompareCase{R"({"a":[1]})", R"({"a":1})", false},
                    CompareCase{R"({"a":{"id":1}})", R"({"a":1})", false},
                    CompareCase{R"({"a":null})", R"({"a":null})", true},
                    CompareCase{"{}", "{}", true}));

TEST(SubscriptionComparison, ElementsOfATopLevelArrayAreComparedByAllTheirMembersButListsOnlyByTheirIds)
{
  const NotificationPtr last = notification(R"([{"id":1,"v":1}])");
  const NotificationPtr next = notification(R"([{"id":1,"v":2}])");
  EXPECT_FALSE(SubscriptionObject::isEqualData(last, next));
  EXPECT_TRUE(SubscriptionObject::isEqualDataList(last, next));
  EXPECT_TRUE(SubscriptionObject::isEqualData(last, notification(R"([{"id":1,"v":1}])")));
}

TEST(SubscriptionComparison, ListsDifferWhenItemsComeGoOrMoveAndItemsWithoutIdsCountAsEqual)
{
  EXPECT_FALSE(SubscriptionObject::isEqualDataList(notification(R"([{"id":1},{"id":2}])"),
                                                   notification(R"([{"id":2},{"id":1}])")));
  EXPECT_FALSE(
    SubscriptionObject::isEqualDataList(notification(R"([{"id":1}])"), notification(R"([{"id":1},{"id":2}])")));
  EXPECT_FALSE(SubscriptionObject::isEqualDataList(notification(R"([{"id":1}])"), notification(R"([{"v":1}])")));
  EXPECT_TRUE(
    SubscriptionObject::isEqualDataList(notification(R"([{"v":1},{"v":2}])"), notification(R"([{"w":3},{}])")));
  EXPECT_TRUE(SubscriptionObject::isEqualDataList(notification("[]"), notification("[]")));
  EXPECT_FALSE(SubscriptionObject::isEqualDataList(notification("[]"), notification(R"({"id":1})")));
}

TEST(SubscriptionComparison, NotificationsThatCarryTheirOwnPagingBlocksAlwaysDiffer)
{
  const char* const paging = R"({"totalPages":2,"next":"x"})";
  EXPECT_FALSE(SubscriptionObject::isEqualData(notification(R"({"a":1})", paging), notification(R"({"a":1})", paging)));
  EXPECT_FALSE(
    SubscriptionObject::isEqualDataList(notification(R"([{"id":1}])", paging), notification(R"([{"id":1}])", paging)));
  const NotificationPtr once = notification(R"({"a":1})", paging);
  EXPECT_TRUE(SubscriptionObject::isEqualData(once, once));
}

TEST(SubscriptionComparison, MissingNotificationsDifferExceptTwoMissingListsAndEmptyPointersCompareByPresence)
{
  const NotificationPtr some = notification(R"({"a":1})");
  EXPECT_FALSE(SubscriptionObject::isEqualData(NotificationPtr(), NotificationPtr()));
  EXPECT_FALSE(SubscriptionObject::isEqualData(some, NotificationPtr()));
  EXPECT_TRUE(SubscriptionObject::isEqualDataList(NotificationPtr(), NotificationPtr()));
  EXPECT_FALSE(SubscriptionObject::isEqualDataList(NotificationPtr(), some));
  EXPECT_FALSE(SubscriptionObject::isEqualDataList(some, NotificationPtr()));
  EXPECT_TRUE(SubscriptionObject::firstLevelCompare(Poco::JSON::Array::Ptr(), Poco::JSON::Array::Ptr(), 0));
  EXPECT_FALSE(SubscriptionObject::firstLevelCompare(Poco::JSON::Object::Ptr(), some->getDataAsJsonObject(), 0));
}

TEST(SubscriptionComparison, AListItemThatIsNoObjectOrANullIdRaisesTheConversionError)
{
  EXPECT_THROW(SubscriptionObject::isEqualDataList(notification("[1]"), notification("[2]")), Poco::Exception);
  EXPECT_THROW(SubscriptionObject::isEqualDataList(notification(R"([{"id":null}])"), notification(R"([{"id":null}])")),
               Poco::Exception);
}

}  // namespace
}  // namespace Service
}  // namespace Zuno
