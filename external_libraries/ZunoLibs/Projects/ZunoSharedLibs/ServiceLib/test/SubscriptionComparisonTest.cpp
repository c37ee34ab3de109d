/*
 * Pins down the change-detection rules of subscriptions, each checked in both argument orders so
 * that symmetry is tested alongside the verdict. firstLevelCompare compares an object's top-level
 * members by value, while nested objects that carry an id or uri are compared through those.
 * isEqualData and isEqualDataList are the object and list rules over whole notifications, paging
 * block included. NotificationFingerprint::of must give equal fingerprints exactly where the
 * chosen rule says equal. Where a rule is one-sided or cannot compare its input, fingerprints
 * differ or are absent, so a change is reported rather than missed.
 */
#include <string>

#include <gtest/gtest.h>

#include <Poco/Exception.h>
#include <Poco/JSON/Parser.h>

#include "Command/WebSocketResponseObject.h"
#include "SubscriptionHandling/NotificationFingerprint.h"
#include "SubscriptionHandling/SubscriptionObject.h"

namespace Zuno {
namespace Service {
namespace {

Poco::Dynamic::Var parse(const std::string& text)
{
  // Poco's parser throws on malformed text, so a typo in a case fails the test instead of silently
  // building an empty notification.
  return Poco::JSON::Parser().parse(text);
}

/// A notification whose "data" (and "paging", when given) are parsed from the texts.
NotificationPtr notification(const std::string& data, const std::string& paging = "")
{
  NotificationPtr result = new Command::WebSocketResponseObject();
  const Poco::Dynamic::Var value = parse(data);
  // Poco yields an Array::Ptr for a JSON array and an Object::Ptr for an object; this check picks
  // the matching setData overload, so lists reach the rules in the same form a notification
  // carries them.
  if (value.type() == typeid(Poco::JSON::Array::Ptr))
  {
    result->setData(value.extract<Poco::JSON::Array::Ptr>());
  }
  else
  {
    // Any non-array value is extracted as an object; Poco's extract throws on a type mismatch, so
    // the cases use only arrays and objects at the top.
    result->setData(value.extract<Poco::JSON::Object::Ptr>());
  }
  // An empty paging text means no paging block at all, which the paged tests treat as different
  // from any block.
  if (!paging.empty())
  {
    result->setPaging(parse(paging).extract<Poco::JSON::Object::Ptr>());
  }
  return result;
}

// One firstLevelCompare case: two JSON object texts and whether they must compare equal in both
// orders.
struct CompareCase
{
  const char* a;
  const char* b;
  bool equal;
};

// gtest finds this overload by argument lookup and uses it to name a failing case by its texts
// rather than by raw bytes.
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
  // Checked in both orders, so a verdict that depended on which side is first would fail one of
  // the two expectations.
  EXPECT_EQ(GetParam().equal, SubscriptionObject::firstLevelCompare(*a, *b, 0));
  EXPECT_EQ(GetParam().equal, SubscriptionObject::firstLevelCompare(*b, *a, 0));
}

// The cases show what counts: {"a":1} and {"a":"1"} are equal, while array order, missing or extra
// members, and a changed id or uri differ. An array of objects with the same ids is equal despite
// other members, and null matches null.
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
  // At the top level, isEqualData compares every member of each item, so v 1 against v 2 is a
  // change; isEqualDataList looks only at ids and calls the same pair equal.
  const NotificationPtr last = notification(R"([{"id":1,"v":1}])");
  const NotificationPtr next = notification(R"([{"id":1,"v":2}])");
  EXPECT_FALSE(SubscriptionObject::isEqualData(last, next));
  EXPECT_TRUE(SubscriptionObject::isEqualDataList(last, next));
  EXPECT_TRUE(SubscriptionObject::isEqualData(last, notification(R"([{"id":1,"v":1}])")));
}

TEST(SubscriptionComparison, ListsDifferWhenItemsComeGoOrMoveAndItemsWithoutIdsCountAsEqual)
{
  // The order of ids counts: [1,2] against [2,1] differs, as does a list that gains an item.
  EXPECT_FALSE(SubscriptionObject::isEqualDataList(notification(R"([{"id":1},{"id":2}])"),
                                                   notification(R"([{"id":2},{"id":1}])")));
  EXPECT_FALSE(
    SubscriptionObject::isEqualDataList(notification(R"([{"id":1}])"), notification(R"([{"id":1},{"id":2}])")));
  // An item with an id and one without differ, yet two lists whose items all lack ids are equal,
  // whatever else those items hold.
  EXPECT_FALSE(SubscriptionObject::isEqualDataList(notification(R"([{"id":1}])"), notification(R"([{"v":1}])")));
  EXPECT_TRUE(
    SubscriptionObject::isEqualDataList(notification(R"([{"v":1},{"v":2}])"), notification(R"([{"w":3},{}])")));
  // Two empty lists are equal, but an empty list and an object are not, even under the list rule.
  EXPECT_TRUE(SubscriptionObject::isEqualDataList(notification("[]"), notification("[]")));
  EXPECT_FALSE(SubscriptionObject::isEqualDataList(notification("[]"), notification(R"({"id":1})")));
}

// A page loaded again for a change that left it as it was is the same page: a paged
// notification differs from the last one exactly when its data (any member of its items, at any
// depth) or its paging block (any of its members) differ, whichever the rule of its kind.
TEST(SubscriptionComparison, APagedNotificationDiffersExactlyWhenItsDataOrItsPagingBlockDiffers)
{
  // The two paging blocks differ only in total and totalPages, as when a collection grows by an
  // element that falls on another page.
  const char* const paging = R"({"limit":1,"next":"x","offset":0,"total":2,"totalPages":2})";
  const char* const grown = R"({"limit":1,"next":"x","offset":0,"total":3,"totalPages":3})";
  // The same expectations run for both rules, since for a paged notification the rule of its kind
  // makes no difference.
  for (const auto rule : {&SubscriptionObject::isEqualData, &SubscriptionObject::isEqualDataList})
  {
    EXPECT_TRUE(rule(notification(R"([{"id":1}])", paging), notification(R"([{"id":1}])", paging)));
    EXPECT_TRUE(rule(notification(R"([{"id":1,"a":{"v":1}}])", paging),
                     notification(R"([{"id":1,"a":{"v":1}}])", paging)));
    EXPECT_FALSE(rule(notification(R"([{"id":1,"active":true}])", paging),
                      notification(R"([{"id":1,"active":false}])", paging)));
    EXPECT_FALSE(rule(notification(R"([{"id":1,"a":{"v":1}}])", paging),
                      notification(R"([{"id":1,"a":{"v":2}}])", paging)));
    EXPECT_FALSE(rule(notification(R"([{"id":1}])", paging), notification(R"([{"id":1}])", grown)));
    // A paging block present on one side only is a difference in either order.
    EXPECT_FALSE(rule(notification(R"([{"id":1}])", paging), notification(R"([{"id":1}])")));
    EXPECT_FALSE(rule(notification(R"([{"id":1}])"), notification(R"([{"id":1}])", paging)));
    EXPECT_FALSE(rule(notification(R"([{"id":1}])", paging), notification(R"([{"id":2}])", paging)));
  }
}

TEST(SubscriptionComparison, MissingNotificationsDifferExceptTwoMissingListsAndEmptyPointersCompareByPresence)
{
  const NotificationPtr some = notification(R"({"a":1})");
  // Two missing notifications are never equal under the object rule, but two missing lists are, so
  // the rules disagree on the empty case.
  EXPECT_FALSE(SubscriptionObject::isEqualData(NotificationPtr(), NotificationPtr()));
  EXPECT_FALSE(SubscriptionObject::isEqualData(some, NotificationPtr()));
  EXPECT_TRUE(SubscriptionObject::isEqualDataList(NotificationPtr(), NotificationPtr()));
  EXPECT_FALSE(SubscriptionObject::isEqualDataList(NotificationPtr(), some));
  EXPECT_FALSE(SubscriptionObject::isEqualDataList(some, NotificationPtr()));
  // firstLevelCompare on pointers treats two null arrays as equal and a null against a present
  // object as different.
  EXPECT_TRUE(SubscriptionObject::firstLevelCompare(Poco::JSON::Array::Ptr(), Poco::JSON::Array::Ptr(), 0));
  EXPECT_FALSE(SubscriptionObject::firstLevelCompare(Poco::JSON::Object::Ptr(), some->getDataAsJsonObject(), 0));
}

TEST(SubscriptionComparison, AListItemThatIsNoObjectOrANullIdRaisesTheConversionError)
{
  // A list item that is not an object, or a null id, makes isEqualDataList throw a Poco::Exception
  // rather than return; the manager tests show such lists counted as changed.
  EXPECT_THROW(SubscriptionObject::isEqualDataList(notification("[1]"), notification("[2]")), Poco::Exception);
  EXPECT_THROW(SubscriptionObject::isEqualDataList(notification(R"([{"id":null}])"), notification(R"([{"id":null}])")),
               Poco::Exception);
}

struct FingerprintCase
{
  // Besides the rule and the two texts, optional paging texts default to empty, meaning no paging
  // block.
  NotificationFingerprint::Rule rule;
  const char* a;
  const char* b;
  /// What the rule decides (both ways).
  bool equal;
  const char* pagingA = "";
  const char* pagingB = "";
};

void PrintTo(const FingerprintCase& c, std::ostream* out)
{
  *out << (c.rule == NotificationFingerprint::LIST_RULE ? "list " : "object ") << c.a << c.pagingA << " vs " << c.b
       << c.pagingB;
}

class Fingerprint : public ::testing::TestWithParam<FingerprintCase>
{
};

// An on-change subscription keeps only the fingerprint of what it sent: two notifications have
// the same fingerprint exactly when the rule calls them equal, so no change of what the rule
// looks at is missed and nothing the rule ignores is sent.
TEST_P(Fingerprint, IsEqualExactlyWhenTheRuleSaysEqual)
{
  const FingerprintCase& tested = GetParam();
  const NotificationPtr a = notification(tested.a, tested.pagingA);
  const NotificationPtr b = notification(tested.b, tested.pagingB);
  const auto rule =
    tested.rule == NotificationFingerprint::LIST_RULE ? &SubscriptionObject::isEqualDataList : &SubscriptionObject::isEqualData;
  // The expected verdict is first asserted against the rule itself, both ways, so a wrong
  // expectation stops here before any fingerprint is compared.
  ASSERT_EQ(tested.equal, rule(a, b));
  ASSERT_EQ(tested.equal, rule(b, a));

  // of returns something testable for presence and dereferenceable; absence means the notification
  // has no fingerprint.
  const auto fingerprintA = NotificationFingerprint::of(*a, tested.rule);
  const auto fingerprintB = NotificationFingerprint::of(*b, tested.rule);
  ASSERT_TRUE(fingerprintA && fingerprintB);
  EXPECT_EQ(tested.equal, *fingerprintA == *fingerprintB);
  // A fresh notification from the same texts must give an equal fingerprint, so the fingerprint
  // depends on content alone and not on which object it was taken from.
  EXPECT_TRUE(*fingerprintA == *NotificationFingerprint::of(*notification(tested.a, tested.pagingA), tested.rule));
}

const char* const PAGE = R"({"limit":1,"next":"x","total":2,"totalPages":2})";

// Cases such as {"ab":"c"} against {"a":"bc"}, or a quote moved between values, guard against
// fingerprints that would collide if members were joined without separators.
INSTANTIATE_TEST_SUITE_P(
  Cases, Fingerprint,
  ::testing::Values(
    FingerprintCase{NotificationFingerprint::OBJECT_RULE, R"({"a":1,"b":{"id":"x","v":1}})", R"({"a":1,"b":{"id":"x","v":2}})", true},
    FingerprintCase{NotificationFingerprint::OBJECT_RULE, R"({"a":1})", R"({"a":"1"})", true},
    FingerprintCase{NotificationFingerprint::OBJECT_RULE, R"({"a":1})", R"({"b":1})", false},
    FingerprintCase{NotificationFingerprint::OBJECT_RULE, R"({"ab":"c"})", R"({"a":"bc"})", false},
    FingerprintCase{NotificationFingerprint::OBJECT_RULE, R"({"a":"b","c":"d"})", R"({"a":"b\"c","c":""})", false},
    FingerprintCase{NotificationFingerprint::OBJECT_RULE, R"({"a":[1,2]})", R"({"a":[2,1]})", false},
    FingerprintCase{NotificationFingerprint::OBJECT_RULE, R"({"a":1})", R"({"a":1,"c":2})", false},
    FingerprintCase{NotificationFingerprint::OBJECT_RULE, R"({"b":{"id":"x"}})", R"({"b":{"id":"y"}})", false},
    FingerprintCase{NotificationFingerprint::OBJECT_RULE, R"({"b":{"name":"n","uri":"/s/r/1"}})",
                    R"({"b":{"name":"n","uri":"/s/r/2"}})", false},
    FingerprintCase{NotificationFingerprint::OBJECT_RULE, R"({"b":{"name":"n"}})", R"({"b":{"name":"m"}})", false},
    FingerprintCase{NotificationFingerprint::OBJECT_RULE, R"({"a":[{"id":1,"v":1}]})", R"({"a":[{"id":1,"v":2}]})", true},
    FingerprintCase{NotificationFingerprint::OBJECT_RULE, R"({"a":[1]})", R"({"a":1})", false},
    FingerprintCase{NotificationFingerprint::OBJECT_RULE, R"({"a":{"id":1}})", R"({"a":1})", false},
    FingerprintCase{NotificationFingerprint::OBJECT_RULE, R"({"a":null})", R"({"a":null})", true},
    FingerprintCase{NotificationFingerprint::OBJECT_RULE, R"({"a":null})", R"({"a":""})", false},
    FingerprintCase{NotificationFingerprint::OBJECT_RULE, "{}", "{}", true},
    FingerprintCase{NotificationFingerprint::OBJECT_RULE, R"([{"id":1,"v":1}])", R"([{"id":1,"v":2}])", false},
    FingerprintCase{NotificationFingerprint::OBJECT_RULE, R"([{"id":1,"v":1}])", R"([{"id":1,"v":1}])", true},
    FingerprintCase{NotificationFingerprint::OBJECT_RULE, R"([[{"id":1,"v":1}]])", R"([[{"id":1,"v":2}]])", true},
    FingerprintCase{NotificationFingerprint::OBJECT_RULE, R"([[{"id":1}]])", R"([[{"id":2}]])", false},
    FingerprintCase{NotificationFingerprint::OBJECT_RULE, R"({"a":1})", R"({"a":1})", true, PAGE, PAGE},
    FingerprintCase{NotificationFingerprint::OBJECT_RULE, R"({"a":1})", R"({"a":1})", false, PAGE},
    FingerprintCase{NotificationFingerprint::OBJECT_RULE, R"({"a":1})", R"({"a":1})", false, PAGE,
                    R"({"limit":1,"next":"y","total":2,"totalPages":2})"},
    FingerprintCase{NotificationFingerprint::LIST_RULE, R"([{"id":1},{"id":2}])", R"([{"id":2},{"id":1}])", false},
    FingerprintCase{NotificationFingerprint::LIST_RULE, R"([{"id":1}])", R"([{"id":1},{"id":2}])", false},
    FingerprintCase{NotificationFingerprint::LIST_RULE, R"([{"id":1}])", R"([{"v":1}])", false},
    FingerprintCase{NotificationFingerprint::LIST_RULE, R"([{"id":1,"v":1}])", R"([{"id":1,"v":2}])", true},
    FingerprintCase{NotificationFingerprint::LIST_RULE, R"([{"id":1}])", R"([{"id":"1"}])", true},
    FingerprintCase{NotificationFingerprint::LIST_RULE, R"([{"id":"ab"},{"id":"c"}])", R"([{"id":"a"},{"id":"bc"}])", false},
    FingerprintCase{NotificationFingerprint::LIST_RULE, R"([{"v":1},{"v":2}])", R"([{"w":3},{}])", true},
    FingerprintCase{NotificationFingerprint::LIST_RULE, "[]", "[]", true},
    FingerprintCase{NotificationFingerprint::LIST_RULE, R"([{"id":1,"v":1}])", R"([{"id":1,"v":1}])", true, PAGE, PAGE},
    FingerprintCase{NotificationFingerprint::LIST_RULE, R"([{"id":1,"v":1}])", R"([{"id":1,"v":2}])", false, PAGE, PAGE},
    FingerprintCase{NotificationFingerprint::OBJECT_RULE, R"({"b":{"id":"x","v":1}})", R"({"b":{"id":"x","v":2}})", false,
                    PAGE, PAGE},
    FingerprintCase{NotificationFingerprint::LIST_RULE, R"([{"id":1}])", R"([{"id":1}])", false, PAGE,
                    R"({"limit":1,"next":"x","total":3,"totalPages":3})"}));

// Where the rule itself is lopsided (an identity member present on one side only counts as
// equal one way), the fingerprints differ: a notification too many, never one too few.
TEST(SubscriptionComparison, WhereTheRuleIsLopsidedTheFingerprintsDiffer)
{
  const NotificationPtr without = notification(R"({"b":{"name":"n"}})");
  const NotificationPtr with = notification(R"({"b":{"name":"n","id":"x"}})");
  // The object rule is one-sided here: an id present only on the second side is equal one way and
  // different the other. The fingerprints must then differ, so the lopsided case yields an extra
  // notification, never a missed one.
  EXPECT_TRUE(SubscriptionObject::isEqualData(without, with));
  EXPECT_FALSE(SubscriptionObject::isEqualData(with, without));
  EXPECT_NE(*NotificationFingerprint::of(*without, NotificationFingerprint::OBJECT_RULE),
            *NotificationFingerprint::of(*with, NotificationFingerprint::OBJECT_RULE));
}

// What the rule cannot compare (a list item that is no object, a null id) or never calls equal
// (a list without items) has no fingerprint, and so always counts as new.
TEST(SubscriptionComparison, WhatTheRuleCannotCompareHasNoFingerprint)
{
  // Under the list rule, a non-object item, a null id, or an object instead of a list has no
  // fingerprint; the same [1] under the object rule has one.
  EXPECT_FALSE(NotificationFingerprint::of(*notification("[1]"), NotificationFingerprint::LIST_RULE));
  EXPECT_FALSE(NotificationFingerprint::of(*notification(R"([{"id":null}])"), NotificationFingerprint::LIST_RULE));
  EXPECT_FALSE(NotificationFingerprint::of(*notification(R"({"id":1})"), NotificationFingerprint::LIST_RULE));
  EXPECT_TRUE(NotificationFingerprint::of(*notification("[1]"), NotificationFingerprint::OBJECT_RULE));
}

}  // namespace
}  // namespace Service
}  // namespace Zuno
