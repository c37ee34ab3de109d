/*
 * Tests the subscription-matching functions. canSubscriptionMatch decides from the request type,
 * the request and subscription paths, and whether the request URL carries field criteria.
 * subscriptionApplies decides for a concrete write body, compareFields refuses inputs that lack
 * criteria, and namesConcerning gives a shortcut that must agree with the full test. Helpers turn
 * an event path into a SubscriptionRequest via a subscribe WebSocket message and parse JSON
 * bodies. The fixture tests also check exact trace, debug and error lines captured by LogRecorder,
 * so those messages must stay word for word.
 */
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include <Poco/JSON/Parser.h>

#include "Command/RequestBase.h"
#include "Command/WebSocketRequestObject.h"
#include "Command/testing/UnreadableValue.h"
#include "Logging/testing/LogRecorder.h"
#include "SubscriptionHandling/SubscriptionMatching.h"
#include "SubscriptionHandling/SubscriptionRequest.h"
#include "SubscriptionTestKit.h"

namespace Zuno {
namespace Service {
namespace {

using Command::HttpRequest;

using testing::ELEMENT;

// Builds the subscription the way a client's subscribe message would; the event is pasted into the
// JSON unescaped, so it must hold no quote or backslash.
SubscriptionRequest subscription(const std::string& event)
{
  const Command::WebSocketRequestObject request("{\"type\":\"subscribe\",\"event\":\"" + event + "\"}");
  // Two fixed IPv6 loopback socket addresses; no test here varies them.
  return SubscriptionRequest(request, Poco::Net::SocketAddress("[::1]:29700"), Poco::Net::SocketAddress("[::1]:50000"));
}

// Parses text into a JSON object; Poco's parser throws on malformed text, and extract throws if
// the top level is not an object, so callers pass object literals only.
Poco::JSON::Object::Ptr body(const std::string& text)
{
  return Poco::JSON::Parser().parse(text).extract<Poco::JSON::Object::Ptr>();
}

// One row of the rule table: the write's type and URL, the subscription's event URL, and the
// verdict canSubscriptionMatch must give.
struct MatchCase
{
  HttpRequest::RequestType type;
  std::string request;
  std::string subscription;
  SubscriptionMatch expected;
};

// gtest uses this overload to name a failing parameter readably instead of dumping its bytes.
void PrintTo(const MatchCase& c, std::ostream* out)
{
  *out << "type " << c.type << " " << c.request << " on " << c.subscription;
}

class CanSubscriptionMatch : public ::testing::TestWithParam<MatchCase>
{
};

TEST_P(CanSubscriptionMatch, DecidesByRequestTypeRequestLevelAndLevelDifference)
{
  // The request's path and its hasFieldsCriteria flag both come from the request URL, so a $fields
  // query on the write turns a DELETE on ELEMENT from MATCH_YES into MATCH_BY_CRITERIA.
  const Command::RequestBase request(GetParam().request);
  const SubscriptionRequest subscribed = subscription(GetParam().subscription);
  EXPECT_EQ(GetParam().expected, canSubscriptionMatch(GetParam().type, request.getUrlPath(), subscribed.getUrlPath(),
                                                      request.hasFieldsCriteria()));
}

// Every row of the rule table, then the neighbours it leaves out.
INSTANTIATE_TEST_SUITE_P(
  RuleTable, CanSubscriptionMatch,
  ::testing::Values(MatchCase{HttpRequest::TYPE_POST, "/svc", "/svc", MATCH_YES},
                    MatchCase{HttpRequest::TYPE_POST, "/svc/res", "/svc/res", MATCH_YES},
                    MatchCase{HttpRequest::TYPE_POST, ELEMENT, ELEMENT, MATCH_BY_CRITERIA},
                    MatchCase{HttpRequest::TYPE_POST, ELEMENT, "/svc/res", MATCH_BY_CRITERIA},
                    MatchCase{HttpRequest::TYPE_PUT, "/svc", "/", MATCH_YES},
                    MatchCase{HttpRequest::TYPE_PUT, ELEMENT, "/svc/res", MATCH_YES},
                    MatchCase{HttpRequest::TYPE_DELETE, "/svc", "/", MATCH_YES},
                    MatchCase{HttpRequest::TYPE_DELETE, ELEMENT, "/svc/res", MATCH_YES},
                    MatchCase{HttpRequest::TYPE_DELETE, ELEMENT, ELEMENT, MATCH_YES},
                    MatchCase{HttpRequest::TYPE_DELETE, ELEMENT + "?$fields=a", ELEMENT, MATCH_BY_CRITERIA}));

// Neighbours of the table rows that must stay MATCH_NO: GET, HEAD and unsupported types; a POST
// seen from a parent or root subscription; and a PUT on the element itself.
INSTANTIATE_TEST_SUITE_P(
  LeftOut, CanSubscriptionMatch,
  ::testing::Values(MatchCase{HttpRequest::TYPE_GET, "/svc/res", "/svc/res", MATCH_NO},
                    MatchCase{HttpRequest::TYPE_HEAD, ELEMENT, ELEMENT, MATCH_NO},
                    MatchCase{HttpRequest::TYPE_UNSUPPORTED, "/svc/res", "/svc/res", MATCH_NO},
                    MatchCase{HttpRequest::TYPE_POST, "/svc/res", "/svc", MATCH_NO},
                    MatchCase{HttpRequest::TYPE_POST, ELEMENT, "/svc", MATCH_NO},
                    MatchCase{HttpRequest::TYPE_POST, "/svc/res", "/", MATCH_NO},
                    MatchCase{HttpRequest::TYPE_PUT, ELEMENT, ELEMENT, MATCH_NO},
                    MatchCase{HttpRequest::TYPE_PUT, "/svc/res", "/svc", MATCH_NO},
                    MatchCase{HttpRequest::TYPE_DELETE, ELEMENT + "?$fields=a", "/svc/res", MATCH_NO},
                    MatchCase{HttpRequest::TYPE_DELETE, "/svc/res", "/svc", MATCH_NO}));

// Fixture for subscriptionApplies; the recorder is a member so every log line written during one
// test can be checked afterwards.
class SubscriptionApplies : public ::testing::Test
{
protected:
  /// Whether a change of the type at the URL with the body (none for an empty text) concerns a
  /// subscription to the event.
  bool applies(HttpRequest::RequestType type, const std::string& url, const std::string& bodyText,
               const std::string& event)
  {
    const Command::RequestBase request(url);
    // An empty text yields a null payload, which exercises the missing-payload path separately
    // from an empty object "{}".
    const Poco::JSON::Object::Ptr payload = bodyText.empty() ? Poco::JSON::Object::Ptr() : body(bodyText);
    const SubscriptionRequest subscribed = subscription(event);
    return subscriptionApplies(type, request, payload.get(), &subscribed);
  }

  Zuno::testing::LogRecorder log;
};

TEST_F(SubscriptionApplies, CreatingAnElementConcernsItsCollectionWhateverTheCriteria)
{
  // The POST targets the collection itself, so it matches before any criteria are looked at:
  // neither $fields=b nor name=x is touched by the body.
  EXPECT_TRUE(applies(HttpRequest::TYPE_POST, "/svc/res", R"({"a":1})", "/svc/res?$fields=b&name=x"));
  EXPECT_TRUE(log.contains("Trace: subscriptionApplies:true (subscription matches)"));
}

TEST_F(SubscriptionApplies, AChangedElementConcernsAFieldSelectionOnlyWhenTheBodyNamesOneOfItsFields)
{
  // The body writes only a while the subscription selects b, so the change is refused; adding a to
  // the selection makes it apply.
  EXPECT_FALSE(applies(HttpRequest::TYPE_POST, ELEMENT, R"({"a":1})", ELEMENT + "?$fields=b"));
  EXPECT_TRUE(log.contains("Trace: subscriptionApplies:false (not all relevant fields changed)"));
  EXPECT_TRUE(applies(HttpRequest::TYPE_POST, ELEMENT, R"({"a":1})", ELEMENT + "?$fields=a,b"));
  EXPECT_TRUE(log.contains("Trace: subscriptionApplies:true"));
}

TEST_F(SubscriptionApplies, AMissingOrEmptyBodyLeavesTheDecisionToTheDataComparison)
{
  // An empty object and a null payload take the same path: the event is accepted now and left to a
  // later data comparison, and each logs the debug line once, hence the count of two.
  EXPECT_TRUE(applies(HttpRequest::TYPE_POST, ELEMENT, "{}", ELEMENT + "?$fields=b"));
  EXPECT_TRUE(applies(HttpRequest::TYPE_POST, ELEMENT, "", ELEMENT + "?$fields=b"));
  EXPECT_EQ(2u, log.count("Debug: Missing Request-Payload for $fields check, accept event now and do data compare"));
  // A search subscription with no payload logs its own debug message, distinct from the $fields
  // case.
  EXPECT_TRUE(applies(HttpRequest::TYPE_POST, ELEMENT, "", "/svc/res?$q=x"));
  EXPECT_TRUE(
    log.contains("Debug: Missing Request-Payload for search criteria check, accept event now and do data compare"));
}

TEST_F(SubscriptionApplies, DeletedAttributesConcernOnlyElementSubscriptionsThatSelectOneOfThem)
{
  // For DELETE, the $fields of the request name the removed attributes; an overlap (b) applies, no
  // overlap (c) does not, and a collection subscription is refused earlier as unable to match.
  EXPECT_TRUE(applies(HttpRequest::TYPE_DELETE, ELEMENT + "?$fields=a,b", "", ELEMENT + "?$fields=b"));
  EXPECT_FALSE(applies(HttpRequest::TYPE_DELETE, ELEMENT + "?$fields=a,b", "", ELEMENT + "?$fields=c"));
  EXPECT_TRUE(log.contains("Trace: subscriptionApplies:false (DELETEd no relevant fields)"));
  EXPECT_FALSE(applies(HttpRequest::TYPE_DELETE, ELEMENT + "?$fields=a,b", "", "/svc/res?$fields=b"));
  EXPECT_TRUE(log.contains("Trace: subscriptionApplies:false (subscription can't match)"));
}

// One write case: the subscription's event URL, the JSON body written to ELEMENT, and whether the
// write concerns it.
struct WriteCase
{
  std::string subscription;
  std::string body;
  bool concerned;
};

void PrintTo(const WriteCase& c, std::ostream* out)
{
  *out << c.body << " on " << c.subscription;
}

class AWriteToAnElement : public ::testing::TestWithParam<WriteCase>
{
};

// A write concerns a subscription when it may change what a GET of the subscription's query
// answers. The manager finds and tests a group by its names where they decide, so they must
// say the same as the full test.
TEST_P(AWriteToAnElement, ConcernsTheSubscriptionsWhoseAnswerItMayChange)
{
  const Command::RequestBase request(ELEMENT);
  const Poco::JSON::Object::Ptr written = body(GetParam().body);
  const SubscriptionRequest subscribed = subscription(GetParam().subscription);
  EXPECT_EQ(GetParam().concerned, subscriptionApplies(HttpRequest::TYPE_POST, request, written.get(), &subscribed));
  // When namesConcerning gives a set of names, any written key found in it must reach the same
  // verdict as subscriptionApplies; when it gives none, only the full test is checked.
  const auto names = namesConcerning(subscribed);
  if (names)
  {
    const bool named = std::any_of(names->begin(), names->end(), [&written](const std::string& name) {
      return written->has(name);
    });
    EXPECT_EQ(GetParam().concerned, named) << "by its names";
  }
}

const std::string LIST = "/svc/res";

// List subscriptions: a written name is shown by every selection, only the first $fields counts,
// and sorted or searched names concern the list whatever their values, since items may move, enter
// or leave.
INSTANTIATE_TEST_SUITE_P(
  OfAList, AWriteToAnElement,
  ::testing::Values(WriteCase{LIST + "?$fields=a", R"({"a":1})", true},
                    WriteCase{LIST + "?$fields=a", R"({"b":1})", false},
                    WriteCase{LIST + "?$fields=a", R"({"name":"x"})", true},  // every selection shows it
                    // A GET shows the first selection's members only.
                    WriteCase{LIST + "?$fields=a&$fields=b", R"({"a":1})", true},
                    WriteCase{LIST + "?$fields=a&$fields=b", R"({"b":1})", false},
                    // Items move with what they are sorted by, and come and go with what is
                    // searched, whether or not it is shown and the body still matches.
                    WriteCase{LIST + "?$fields=a&$sortby=-b", R"({"b":1})", true},
                    WriteCase{LIST + "?$fields=a&$sortby=-b", R"({"c":1})", false},
                    WriteCase{LIST + "?$fields=a&b=5", R"({"b":0})", true},
                    WriteCase{LIST + "?$fields=a&b=5", R"({"b":5})", true},
                    WriteCase{LIST + "?$fields=a&b=5", R"({"c":5})", false},
                    WriteCase{LIST + "?$fields=a&$q=5", R"({"c":0})", true},
                    WriteCase{LIST + "?$q=5", R"({"c":0})", true},
                    WriteCase{LIST + "?b=5", R"({"c":0})", true},
                    WriteCase{LIST + "?$sortby=b", R"({"c":0})", true},
                    WriteCase{LIST + "?$limit=2", R"({"c":0})", true}));

// Element subscriptions: sorting is ignored and, with a $fields selection, search names count only
// if selected, e.g. $fields=a&b=5 with {"b":5} is false; without $fields any write concerns the
// element.
INSTANTIATE_TEST_SUITE_P(
  OfTheElement, AWriteToAnElement,
  ::testing::Values(WriteCase{ELEMENT + "?$fields=a", R"({"a":1})", true},
                    WriteCase{ELEMENT + "?$fields=a", R"({"b":1})", false},
                    WriteCase{ELEMENT + "?$fields=a", R"({"id":"x"})", true},
                    WriteCase{ELEMENT + "?$fields=a&$fields=b", R"({"a":1})", true},
                    WriteCase{ELEMENT + "?$fields=a&$fields=b", R"({"b":1})", false},
                    // An element is neither sorted nor searched: a GET answers it whatever its
                    // search says, so a write concerns it whether or not the body still matches.
                    WriteCase{ELEMENT + "?$fields=a&$sortby=b", R"({"b":1})", false},
                    WriteCase{ELEMENT + "?$fields=a&b=5", R"({"a":1,"b":5})", true},
                    WriteCase{ELEMENT + "?$fields=a&b=5", R"({"a":1,"b":0})", true},
                    WriteCase{ELEMENT + "?$fields=a&b=5", R"({"b":5})", false},
                    WriteCase{ELEMENT + "?$fields=a&$q=5", R"({"a":0})", true},
                    WriteCase{ELEMENT + "?$fields=a&$q=5", R"({"c":5})", false},
                    WriteCase{ELEMENT + "?$q=5", R"({"c":5})", true},
                    WriteCase{ELEMENT + "?$q=5", R"({"c":0})", true},
                    WriteCase{ELEMENT + "?b=5", R"({"c":5})", true},
                    WriteCase{ELEMENT + "?name=x", R"({"name":"y"})", true}));

TEST_F(SubscriptionApplies, CriteriaThatTestNothingInTheBodyAcceptAndSoDoesASubscriptionWithout)
{
  // $sortby=name tests nothing in the body, so the write applies although the body lacks name; a
  // subscription with no query logs "no criteria".
  EXPECT_TRUE(applies(HttpRequest::TYPE_POST, ELEMENT, R"({"a":1})", "/svc/res?$sortby=name"));
  EXPECT_TRUE(log.contains("Trace: subscriptionApplies:true"));
  EXPECT_TRUE(applies(HttpRequest::TYPE_POST, ELEMENT, R"({"a":1})", "/svc/res"));
  EXPECT_TRUE(log.contains("Trace: subscriptionApplies:true (no criteria)"));
}

TEST_F(SubscriptionApplies, AMissingSubscriptionOrAFieldlessComparisonIsRefusedWithAnError)
{
  const Command::RequestBase request(ELEMENT);
  // A null subscription is refused with an error rather than dereferenced.
  EXPECT_FALSE(subscriptionApplies(HttpRequest::TYPE_POST, request, nullptr, nullptr));
  EXPECT_TRUE(log.contains("Error: SubscriptionManager::subscriptionApplies - failed because subscription is invalid"));
  // compareFields needs $fields on both sides; a missing one on the request or on the subscription
  // each gives false with its own error line.
  EXPECT_FALSE(compareFields(request, subscription(ELEMENT + "?$fields=a")));
  EXPECT_TRUE(log.contains("Error: Failed to get criteria from Request to compare fields."));
  EXPECT_FALSE(compareFields(Command::RequestBase(ELEMENT + "?$fields=a"), subscription(ELEMENT)));
  EXPECT_TRUE(log.contains("Error: Failed to get criteria from Subscription to compare fields."));
}

// Whether a change concerns a search is told by the names it wrote, never by their values: a
// body whose values no search could read concerns the searches of lists and elements alike,
// and nothing fails on it (the subscription's load decides, as a GET would).
TEST_F(SubscriptionApplies, ASearchIsConcernedByABodyWhoseValuesCannotBeRead)
{
  Poco::JSON::Object::Ptr payload = body(R"({"label":"desk"})");
  // Puts a value of the kit's UnreadableValue type under name, so the verdict must depend on the
  // written key alone and never on reading the value.
  payload->set("name", Poco::Dynamic::Var(Zuno::testing::UnreadableValue()));
  const Command::RequestBase request(ELEMENT);
  // Covers element and list searches, both by $q and by a named criterion, including a list with a
  // $fields selection.
  for (const std::string& event : {ELEMENT + "?$q=lamp", ELEMENT + "?name=lamp", LIST + "?$q=lamp",
                                   LIST + "?$fields=uri&name=lamp"})
  {
    SCOPED_TRACE(event);
    const SubscriptionRequest subscribed = subscription(event);
    EXPECT_TRUE(subscriptionApplies(HttpRequest::TYPE_POST, request, payload.get(), &subscribed));
  }
  // No error may be logged for the unreadable value; the later data load decides instead.
  EXPECT_FALSE(log.contains("Error:"));
}

}  // namespace
}  // namespace Service
}  // namespace Zuno
