/*
 * Tests the WebSocket message objects. WebSocketRequestObject is read from the JSON text a client
 * sends or built in code. WebSocketResponseObject is the acknowledgement, data notification or
 * error reply sent back for a request. A request reads type, event, interval, updatelimit,
 * Authorization and autosubscribe, and parses the event as a UrlPath with its query criteria. The
 * request is valid only when every member it reads has an accepted type and range. A response
 * starts from a request's type and event and changes kind through setData and setError;
 * LogRecorder captures its warnings and errors.
 */
#include <limits>
#include <sstream>
#include <string>

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <gtest/gtest.h>

#include "Command/WebSocketRequestObject.h"
#include "Command/WebSocketResponseObject.h"
#include "Logging/testing/LogRecorder.h"

namespace Zuno {
namespace Command {
namespace {

const std::string EVENT = "/api/v1/svc/res";

// This is the expected reading of one request text. interval and updateLimit are the getter values
// in milliseconds and are also expected as time spans in microseconds, that is, times 1000.
struct RequestCase
{
  const char* name;
  std::string text;
  bool valid;
  std::string type;
  bool hasInterval;
  Poco::Int64 interval;
  bool hasUpdateLimit;
  Poco::Int64 updateLimit;
};

class RequestText : public ::testing::TestWithParam<RequestCase>
{
};

TEST_P(RequestText, IsReadWithItsDefaultsAndValidity)
{
  const RequestCase& c = GetParam();
  const WebSocketRequestObject request(c.text);

  EXPECT_EQ(c.valid, request.isValid());
  EXPECT_EQ(c.type, request.getType());
  EXPECT_EQ(c.hasInterval, request.hasInterval());
  EXPECT_EQ(c.interval, request.getInterval());
  EXPECT_EQ(c.interval * 1000, request.getIntervalTimeSpan().totalMicroseconds());
  EXPECT_EQ(c.hasUpdateLimit, request.hasUpdateLimit());
  EXPECT_EQ(c.updateLimit, request.getUpdateLimit());
  EXPECT_EQ(c.updateLimit * 1000, request.getUpdateLimitTimeSpan().totalMicroseconds());
}

const std::string SUBSCRIBE = R"({"type":"subscribe","event":"/api/v1/svc/res")";

// An absent or null interval reads as 0 and an absent or null update limit as 30, each with its
// has-flag false. Interval 0 counts as not given, while updatelimit 0 counts as given, and true
// reads as 1. A refused member makes the request invalid and keeps the defaults, but the type is
// still read. An event that fails URI parsing only invalidates the request. 9223372036854775 ms is
// 9223372036854775000 µs, just under the Int64 maximum of 9223372036854775807, so one more
// millisecond is refused.
INSTANTIATE_TEST_SUITE_P(
  Messages, RequestText,
  ::testing::Values(
    RequestCase{"Minimal", SUBSCRIBE + "}", true, "subscribe", false, 0, false, 30},
    RequestCase{"Periodic", SUBSCRIBE + R"(,"interval":1000,"updatelimit":200})", true, "subscribe", true, 1000, true, 200},
    RequestCase{"ZeroIntervalIsOnChangeZeroLimitIsGiven", SUBSCRIBE + R"(,"interval":0,"updatelimit":0})", true, "subscribe",
                false, 0, true, 0},
    RequestCase{"NullCountsAsAbsent", SUBSCRIBE + R"(,"interval":null,"updatelimit":null})", true, "subscribe", false, 0,
                false, 30},
    RequestCase{"TrueCountsAsOne", SUBSCRIBE + R"(,"interval":true})", true, "subscribe", true, 1, false, 30},
    RequestCase{"IntervalAsText", SUBSCRIBE + R"(,"interval":"1000"})", false, "subscribe", false, 0, false, 30},
    RequestCase{"IntervalAsRealNumber", SUBSCRIBE + R"(,"interval":2.5})", false, "subscribe", false, 0, false, 30},
    RequestCase{"NegativeInterval", SUBSCRIBE + R"(,"interval":-1})", false, "subscribe", false, 0, false, 30},
    RequestCase{"NegativeUpdateLimit", SUBSCRIBE + R"(,"updatelimit":-5})", false, "subscribe", false, 0, false, 30},
    // The longest timing is what a time span holds in microseconds.
    RequestCase{"LongestTimings", SUBSCRIBE + R"(,"interval":9223372036854775,"updatelimit":9223372036854775})", true,
                "subscribe", true, 9223372036854775, true, 9223372036854775},
    RequestCase{"IntervalBeyondTheLongest", SUBSCRIBE + R"(,"interval":9223372036854776})", false, "subscribe", false, 0,
                false, 30},
    RequestCase{"UpdateLimitOfInt64Max", SUBSCRIBE + R"(,"updatelimit":9223372036854775807})", false, "subscribe", false,
                0, false, 30},
    RequestCase{"NoEvent", R"({"type":"subscribe"})", false, "subscribe", false, 0, false, 30},
    RequestCase{"EventNoUri", R"({"type":"subscribe","event":"http://[::1"})", false, "subscribe", false, 0, false, 30},
    RequestCase{"NullType", R"({"type":null,"event":"/api/v1/svc/res"})", false, "", false, 0, false, 30},
    RequestCase{"EmptyObject", "{}", false, "", false, 0, false, 30},
    RequestCase{"Array", "[]", false, "", false, 0, false, 30},
    RequestCase{"NoJson", "subscribe", false, "", false, 0, false, 30},
    RequestCase{"Empty", "", false, "", false, 0, false, 30}),
  [](const ::testing::TestParamInfo<RequestCase>& tested) { return std::string(tested.param.name); });

// Built in code, a timing beyond the longest makes the request not valid, and its time span is
// cut to the longest instead of overflowing.
TEST(WebSocketRequestObjectTest, ATimingBuiltInCodeBeyondTheLongestIsNotValidAndItsTimeSpanIsCut)
{
  // Int64 max milliseconds cannot be expressed in microseconds.
  const Poco::Int64 beyond = std::numeric_limits<Poco::Int64>::max();
  // Arguments: type, event text, interval, update limit, a pointer to the Authorization text (null
  // for none) and the autosubscribe flag.
  const WebSocketRequestObject interval("subscribe", EVENT, beyond, Poco::Optional<Poco::Int64>(), nullptr, false);
  const WebSocketRequestObject updateLimit("subscribe", EVENT, Poco::Optional<Poco::Int64>(), beyond, nullptr, false);

  EXPECT_FALSE(interval.isValid());
  EXPECT_FALSE(updateLimit.isValid());
  EXPECT_EQ(WebSocketRequestObject::MAX_TIMING_MS * 1000, interval.getIntervalTimeSpan().totalMicroseconds());
  EXPECT_EQ(WebSocketRequestObject::MAX_TIMING_MS * 1000, updateLimit.getUpdateLimitTimeSpan().totalMicroseconds());
  // The bound is inclusive, so MAX_TIMING_MS for both timings keeps the request valid.
  EXPECT_TRUE(WebSocketRequestObject("subscribe", EVENT, WebSocketRequestObject::MAX_TIMING_MS,
                                     WebSocketRequestObject::MAX_TIMING_MS, nullptr, false)
                .isValid());
}

TEST(WebSocketRequestObjectTest, EventIsReadAsTheUrlOfARequestAlsoWhenTheTimingIsRefused)
{
  // A text interval makes the request invalid, yet the event is still parsed, so the path and its
  // $limit paging criterion are available.
  const WebSocketRequestObject request(R"({"type":"subscribe","event":"/api/v1/svc/res?$limit=5","interval":"1"})");

  EXPECT_FALSE(request.isValid());
  EXPECT_EQ("svc", request.getUrlPath().getService());
  EXPECT_EQ("res", request.getUrlPath().getResource());
  EXPECT_TRUE(request.hasPagingCriteria());
}

TEST(WebSocketRequestObjectTest, AutosubscribeMustBeABooleanAndWhatWasReadBeforeStays)
{
  const WebSocketRequestObject flag(SUBSCRIBE + R"(,"Authorization":"Bearer x","autosubscribe":true})");
  EXPECT_TRUE(flag.isValid());
  EXPECT_TRUE(flag.isAutoSubscribe());
  EXPECT_EQ("Bearer x", flag.getAuthorization());

  // autosubscribe must be a JSON boolean, and the number 1 makes the request invalid.
  // Authorization, read earlier, keeps its value.
  const WebSocketRequestObject number(SUBSCRIBE + R"(,"Authorization":"Bearer x","autosubscribe":1})");
  EXPECT_FALSE(number.isValid());
  EXPECT_EQ("Bearer x", number.getAuthorization());
}

TEST(WebSocketRequestObjectTest, RequestBuiltInCodeWritesItsMembers)
{
  const std::string authorization = "token";
  // The given members are written into the JSON object, whose rendering lists keys alphabetically;
  // the absent update limit writes no updatelimit member.
  const WebSocketRequestObject request("subscribe", EVENT + "?$fields=name", Poco::Int64(1000), Poco::Optional<Poco::Int64>(),
                                       &authorization, true);

  EXPECT_TRUE(request.isValid());
  EXPECT_TRUE(request.hasFieldsCriteria());
  std::ostringstream json;
  request.getJsonObject()->stringify(json);
  EXPECT_EQ(R"({"Authorization":"token","autosubscribe":true,"event":"/api/v1/svc/res?$fields=name","interval":1000,)"
            R"("type":"subscribe"})",
            json.str());

  // An empty type is still written but makes the request invalid. A false autosubscribe, a null
  // authorization and absent timings write no member.
  const WebSocketRequestObject untyped("", EVENT, Poco::Optional<Poco::Int64>(), Poco::Optional<Poco::Int64>(), nullptr, false);
  EXPECT_FALSE(untyped.isValid());
  std::ostringstream members;
  untyped.getJsonObject()->stringify(members);
  EXPECT_EQ(R"({"event":"/api/v1/svc/res","type":""})", members.str());

  // A negative interval built in code is invalid too. An event the URI parser rejects throws
  // SyntaxException here, unlike the text constructor.
  EXPECT_FALSE(WebSocketRequestObject("subscribe", EVENT, Poco::Int64(-1), Poco::Optional<Poco::Int64>(), nullptr, false)
                 .isValid());
  EXPECT_THROW(WebSocketRequestObject("subscribe", "http://[::1", Poco::Optional<Poco::Int64>(),
                                      Poco::Optional<Poco::Int64>(), nullptr, false),
               Poco::SyntaxException);
}

TEST(WebSocketRequestObjectTest, SetEventReplacesTheMemberAndTheCriteria)
{
  WebSocketRequestObject request(SUBSCRIBE + R"(,"$unused":1})");
  // setEvent rewrites the event member and recomputes the criteria from the new query: fields is
  // now set and paging is not.
  request.setEvent(Poco::URI("/api/v1/svc/other?$fields=name"));

  EXPECT_EQ("/api/v1/svc/other?$fields=name", request.getJsonObject()->getValue<std::string>("event"));
  EXPECT_EQ("other", request.getUrlPath().getResource());
  EXPECT_TRUE(request.hasFieldsCriteria());
  EXPECT_FALSE(request.hasPagingCriteria());

  WebSocketRequestObject empty;
  // On a default-constructed request, setEvent throws NullPointerException, and initFromJsonObject
  // throws it when given an empty pointer.
  EXPECT_THROW(empty.setEvent(Poco::URI(EVENT)), Poco::NullPointerException);
  EXPECT_THROW(empty.initFromJsonObject(Poco::SharedPtr<Poco::JSON::Object>()), Poco::NullPointerException);
}

TEST(WebSocketRequestObjectTest, ACopyKeepsOnlyTheMembersARequestReads)
{
  const WebSocketRequestObject sent(SUBSCRIBE + R"(,"Authorization":"t","autosubscribe":true,"interval":5,)"
                                                R"("pad":")" + std::string(1000, 'x') + R"(","updatelimit":7})");
  WebSocketRequestObject copy;
  // Only the six members a request reads are copied, so pad is dropped, while the source object
  // keeps it.
  copy.copyAndInitFromJsonObject(*sent.getJsonObject());

  EXPECT_TRUE(copy.isValid());
  std::ostringstream members;
  copy.getJsonObject()->stringify(members);
  EXPECT_EQ(R"({"Authorization":"t","autosubscribe":true,"event":"/api/v1/svc/res","interval":5,"type":"subscribe",)"
            R"("updatelimit":7})",
            members.str());
  EXPECT_TRUE(sent.getJsonObject()->has("pad"));
}

// Returns one of two requests built once on first use: the data request for "data" and the
// subscribe request for any other type.
const WebSocketRequestObject& request(const std::string& type)
{
  static const WebSocketRequestObject subscribe(R"({"type":"subscribe","event":"/api/v1/svc/res"})");
  static const WebSocketRequestObject data(R"({"type":"data","event":"/api/v1/svc/res"})");
  return type == "data" ? data : subscribe;
}

TEST(WebSocketResponseObjectTest, AcknowledgementCarriesTheRequestsTypeAndEventAndATimeStampForData)
{
  // An acknowledgement copies type and event and adds status ok. Only the data type also gets a
  // timestamp.
  const WebSocketResponseObject subscribed(request("subscribe"));
  EXPECT_TRUE(subscribed.isValid());
  EXPECT_EQ(R"({"event":"/api/v1/svc/res","status":"ok","type":"subscribe"})", subscribed.toJsonString());

  const WebSocketResponseObject data(request("data"));
  EXPECT_TRUE(data.getObject()->has("timestamp"));
  EXPECT_EQ("data", data.getType());
}

// One error kind with the code and message expected in the reply.
struct ErrorCase
{
  const char* name;
  WebSocketResponseObject::RequestError error;
  int code;
  std::string message;
};

class RequestErrorKind : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P(RequestErrorKind, BecomesAnErrorReplyWithItsCodeAndTextAndLogsTheDetail)
{
  Logging::testing::LogRecorder log;
  // The detail text appears only in the logged warning. The reply carries code, event, the fixed
  // message and type error, with no status member.
  const WebSocketResponseObject reply(request("subscribe"), GetParam().error, " (detail)");

  EXPECT_TRUE(reply.isValid());
  EXPECT_EQ(R"({"code":)" + std::to_string(GetParam().code) + R"(,"event":"/api/v1/svc/res","message":")" +
              GetParam().message + R"(","type":"error"})",
            reply.toJsonString());
  EXPECT_TRUE(log.contains("Warning: " + GetParam().message + " (detail)"));
}

// 7 is not a listed kind and yields the same reply as noData: code 400 and "No data".
INSTANTIATE_TEST_SUITE_P(
  Kinds, RequestErrorKind,
  ::testing::Values(
    ErrorCase{"NoData", WebSocketResponseObject::noData, 400, "No data"},
    ErrorCase{"BadSubscription", WebSocketResponseObject::badSubscription, 400, "Bad subscription."},
    ErrorCase{"ExpandNotAllowed", WebSocketResponseObject::expandNotAllowed, 400,
              "Expand is only allowed on elements with the maximum expand level 3. For service or resource the expand "
              "is restricted to level 0."},
    ErrorCase{"NoSubscription", WebSocketResponseObject::noSubscription, 404, "There was no subscription to unsubscribe."},
    ErrorCase{"OutOfTheTable", static_cast<WebSocketResponseObject::RequestError>(7), 400, "No data"}),
  [](const ::testing::TestParamInfo<ErrorCase>& tested) { return std::string(tested.param.name); });

TEST(WebSocketResponseObjectTest, KindsThatCannotBeAnsweredThrow)
{
  // expandLevel has the same value as expandNotAllowed. alreadyConnected and notARootURL have no
  // reply and throw NotImplementedException, whose message names the kind.
  EXPECT_EQ(WebSocketResponseObject::expandNotAllowed, WebSocketResponseObject::expandLevel);
  try
  {
    WebSocketResponseObject(request("subscribe"), WebSocketResponseObject::alreadyConnected, "");
    FAIL();
  }
  catch (const Poco::NotImplementedException& e)
  {
    EXPECT_EQ("websocket::sendError alreadyConnected", e.message());
  }
  EXPECT_THROW(WebSocketResponseObject(request("subscribe"), WebSocketResponseObject::notARootURL, ""),
               Poco::NotImplementedException);
}

TEST(WebSocketResponseObjectTest, ErrorOnADataNotificationKeepsItsPayloadAndDropsStatusAndTimeStamp)
{
  Poco::JSON::Array::Ptr data(new Poco::JSON::Array());
  data->add(1);
  // With data, the members are data, event, status and timestamp, listed alphabetically, and the
  // request's type is not among them.
  WebSocketResponseObject reply(request("subscribe"), data);
  EXPECT_EQ(R"(["data","event","status","timestamp"])", [&] {
    Poco::JSON::Array names;
    for (const auto& member : *reply.getObject())
    {
      names.add(member.first);
    }
    std::ostringstream text;
    names.stringify(text);
    return text.str();
  }());
  reply.setType(WebSocketResponseObject::TYPE_DATA);
  reply.setPaging(new Poco::JSON::Object());

  // setError makes the reply an error. It sets type error and adds code and message, and it
  // removes status and timestamp; data and paging remain.
  reply.setError(Poco::Net::HTTPResponse::HTTP_NOT_FOUND, "gone");

  EXPECT_EQ(R"({"code":404,"data":[1],"event":"/api/v1/svc/res","message":"gone","paging":{},"type":"error"})",
            reply.toJsonString());
  // resetPagingObject returns true here and removes the paging member.
  EXPECT_TRUE(reply.resetPagingObject());
  EXPECT_FALSE(reply.getObject()->has("paging"));
}

TEST(WebSocketResponseObjectTest, DataOfAnotherAnswerMakesADataNotification)
{
  WebSocketResponseObject reply(request("subscribe"));
  const ResponseObject empty;
  // Data from an answer with no data member leaves the type alone. Object data switches the type
  // to data, adds a timestamp and shares the same object.
  reply.setData(&empty);
  EXPECT_EQ("subscribe", reply.getType());

  Poco::JSON::Object::Ptr element(new Poco::JSON::Object());
  element->set("name", "x");
  const ResponseObject answer(element);
  reply.setData(&answer);
  EXPECT_EQ("data", reply.getType());
  EXPECT_TRUE(reply.getObject()->has("timestamp"));
  EXPECT_EQ(element.get(), reply.getObject()->getObject("data").get());

  ResponseObject number;
  // Data that is neither an object nor an array throws BugcheckException, and a null answer throws
  // NullPointerException.
  number.setCustomField(ResponseObject::FIELD_DATA, 5);
  EXPECT_THROW(reply.setData(&number), Poco::BugcheckException);
  EXPECT_THROW(reply.setData(static_cast<const ResponseObject*>(nullptr)), Poco::NullPointerException);
}

TEST(WebSocketResponseObjectTest, MembersAreReadAsTextOrThrowWhenAbsent)
{
  WebSocketResponseObject reply;
  // On an empty reply, getData and getMessage return empty text, while getType and getTimestamp
  // throw InvalidAccessException for the missing member.
  EXPECT_EQ("", reply.getData());
  EXPECT_EQ("", reply.getMessage());
  EXPECT_THROW(reply.getType(), Poco::InvalidAccessException);
  EXPECT_THROW(reply.getTimestamp(), Poco::InvalidAccessException);

  Poco::JSON::Array::Ptr data(new Poco::JSON::Array());
  data->add(1);
  reply.setData(data);
  // getData renders with indentation, so [1] comes back as a bracket, newline, two spaces, 1,
  // newline and a bracket. Setting data also stamps a non-negative timestamp.
  EXPECT_EQ("[\n  1\n]", reply.getData());
  EXPECT_GE(reply.getTimestamp(), 0);
}

struct ReplyText
{
  const char* name;
  std::string text;
  bool valid;
  std::string json;
  bool logged;
};

class ReplyFromText : public ::testing::TestWithParam<ReplyText>
{
};

TEST_P(ReplyFromText, IsACopyOfAnObjectWithMembersOrTheDefaultReply)
{
  Logging::testing::LogRecorder log;
  // fromJsonString copies a JSON object with at least one member. Anything else gives the default
  // reply, status ok and not valid.
  const WebSocketResponseObject reply = WebSocketResponseObject::fromJsonString(GetParam().text);

  EXPECT_EQ(GetParam().valid, reply.isValid());
  EXPECT_EQ(GetParam().json, reply.toJsonString());
  EXPECT_EQ(GetParam().logged, log.contains("Error: The data '" + GetParam().text + "' is not valid for json parsing"));
}

// Empty text is not logged. Broken text, an empty object and an array are each logged as invalid
// with the text quoted.
INSTANTIATE_TEST_SUITE_P(
  Texts, ReplyFromText,
  ::testing::Values(ReplyText{"Empty", "", false, R"({"status":"ok"})", false},
                    ReplyText{"EmptyObject", "{}", false, R"({"status":"ok"})", true},
                    ReplyText{"Broken", "{\"a\":", false, R"({"status":"ok"})", true},
                    ReplyText{"Array", "[1]", false, R"({"status":"ok"})", true},
                    ReplyText{"OneMember", R"({"a":1})", true, R"({"a":1})", false}),
  [](const ::testing::TestParamInfo<ReplyText>& tested) { return std::string(tested.param.name); });

TEST(WebSocketResponseObjectTest, UnreadableReplyIsLoggedWithoutAuthorization)
{
  Logging::testing::LogRecorder log;

  // The logged text shows the Authorization value as <redacted>, so the token in an unparsable
  // reply does not reach the log.
  WebSocketResponseObject::fromJsonString(R"([{"Authorization":"Bearer secret"}])");

  EXPECT_TRUE(log.contains(R"(Error: The data '[{"Authorization":"<redacted>"}]' is not valid for json parsing)"));
}

}  // namespace
}  // namespace Command
}  // namespace Zuno
