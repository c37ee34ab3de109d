/*
 * Unit tests for CorsRequestHandler and for Header's helpers that redact values for logs.
 * handleRequest returns true when the request should go on to normal processing and nothing has
 * been sent. It returns false when the handler has answered or refused the request itself. A plain
 * request with an Origin only gets allow-origin and expose headers added. An OPTIONS preflight is
 * answered at once with an empty 200. Malformed origin or preflight fields get a 400, and a
 * missing allowed origin gets a 500. FakeServerRequest owns a FakeServerResponse that records
 * fields, status, reason and how often it was sent.
 */
#include "Http/CorsRequestHandler.h"

#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include "CommunicationLib/testing/FakeServerExchange.h"
#include "Http/Header.h"
#include "Logging/testing/LogRecorder.h"

namespace Zuno {
namespace Net {
namespace {

using testing::FakeServerRequest;
using testing::FakeServerResponse;

// Configured as the service hosting configures every service.
CorsRequestHandler hostingHandler()
{
  CorsRequestHandler handler;
  // The order given here is the order the Allow-Methods value lists, joined with ", ".
  handler.setAllowedMethods({"GET", "HEAD", "POST", "DELETE", "OPTIONS", "PATCH"});
  return handler;
}

std::unique_ptr<FakeServerRequest> preflight(const std::string& requestedHeaders = "")
{
  // The request asks for PUT, which is not in the allowed list. The preflight is still answered
  // with 200, so the requested method is not matched against that list.
  std::unique_ptr<FakeServerRequest> request(new FakeServerRequest("OPTIONS", "/api/v1/svc/res"));
  request->set(Header::FIELD_REQUEST_ORIGIN, "https://hmi.example");
  request->set(Header::FIELD_REQUEST_METHOD, "PUT");
  if (!requestedHeaders.empty())
  {
    request->set(Header::FIELD_REQUEST_HEADER, requestedHeaders);
  }
  return request;
}

std::string field(const FakeServerResponse& response, const std::string& name)
{
  return response.has(name) ? response.get(name) : "<none>";
}

TEST(CorsRequestHandlerTest, ARequestWithoutOriginIsProcessedUntouched)
{
  auto request = std::make_unique<FakeServerRequest>("GET", "/api/v1/svc/res");
  // Without an Origin field the handler adds nothing and sends nothing, and processing continues.
  EXPECT_TRUE(hostingHandler().handleRequest(*request, request->fakeResponse()));
  EXPECT_FALSE(request->fakeResponse().sent());
  EXPECT_FALSE(request->fakeResponse().has(Header::FIELD_RESPONSE_ALLOW_ORIGIN));
}

TEST(CorsRequestHandlerTest, ARequestWithAnOriginGetsTheConfiguredOriginAndTheExposedHeaders)
{
  auto request = std::make_unique<FakeServerRequest>("GET", "/api/v1/svc/res");
  request->set(Header::FIELD_REQUEST_ORIGIN, "https://anywhere.example");
  EXPECT_TRUE(hostingHandler().handleRequest(*request, request->fakeResponse()));
  const FakeServerResponse& response = request->fakeResponse();
  EXPECT_FALSE(response.sent());
  // The default allowed origin is "*", whatever the request's Origin is. Credentials and methods
  // fields are only set on preflights.
  EXPECT_EQ("*", field(response, Header::FIELD_RESPONSE_ALLOW_ORIGIN));
  EXPECT_EQ("<none>", field(response, Header::FIELD_RESPONSE_ALLOW_CREDETIALS));
  EXPECT_EQ("Location", field(response, Header::FIELD_RESPONSE_EXPOSE_HEADERS));
  EXPECT_EQ("<none>", field(response, Header::FIELD_RESPONSE_ALLOW_METHODS));

  CorsRequestHandler extended = hostingHandler();
  extended.addExposedHeader("ETag");
  auto another = std::make_unique<FakeServerRequest>("POST", "/api/v1/svc/res");
  another->set(Header::FIELD_REQUEST_ORIGIN, "https://anywhere.example");
  EXPECT_TRUE(extended.handleRequest(*another, another->fakeResponse()));
  // Added exposed headers follow the default Location entry, in the order they were added.
  EXPECT_EQ("Location, ETag", field(another->fakeResponse(), Header::FIELD_RESPONSE_EXPOSE_HEADERS));
}

TEST(CorsRequestHandlerTest, AnEmptyOriginIsRejected)
{
  auto request = std::make_unique<FakeServerRequest>("GET", "/api/v1/svc/res");
  request->set(Header::FIELD_REQUEST_ORIGIN, "");
  // An Origin field that is present but empty is answered with 400 once, and processing stops.
  EXPECT_FALSE(hostingHandler().handleRequest(*request, request->fakeResponse()));
  EXPECT_EQ(1, request->fakeResponse().sendCount());
  EXPECT_EQ(Poco::Net::HTTPResponse::HTTP_BAD_REQUEST, request->fakeResponse().getStatus());
  EXPECT_EQ("HTTP header field Origin is empty", request->fakeResponse().getReason());
}

TEST(CorsRequestHandlerTest, WithoutAllowedOriginCrossOriginRequestsFail)
{
  Zuno::testing::LogRecorder log;
  CorsRequestHandler handler = hostingHandler();
  // Clearing the allowed origin turns every cross-origin request into a 500.
  handler.setAllowedOrigin("");
  auto request = std::make_unique<FakeServerRequest>("GET", "/api/v1/svc/res");
  request->set(Header::FIELD_REQUEST_ORIGIN, "https://hmi.example");
  EXPECT_FALSE(handler.handleRequest(*request, request->fakeResponse()));
  EXPECT_EQ(Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR, request->fakeResponse().getStatus());
  EXPECT_EQ("Allowed Origin is not given for this service", request->fakeResponse().getReason());
  EXPECT_TRUE(log.contains("Error: No origin is set - request is NOT handled like a CORS request"));
}

TEST(CorsRequestHandlerTest, APreflightIsAnsweredWithoutCredentialsForAnyOrigin)
{
  auto request = preflight();
  // The preflight is answered here, so false tells the caller not to process it further.
  EXPECT_FALSE(hostingHandler().handleRequest(*request, request->fakeResponse()));
  const FakeServerResponse& response = request->fakeResponse();
  EXPECT_EQ(1, response.sendCount());
  EXPECT_EQ("", response.body());
  EXPECT_EQ(Poco::Net::HTTPResponse::HTTP_OK, response.getStatus());
  EXPECT_EQ("*", field(response, Header::FIELD_RESPONSE_ALLOW_ORIGIN));
  EXPECT_EQ("GET, HEAD, POST, DELETE, OPTIONS, PATCH", field(response, Header::FIELD_RESPONSE_ALLOW_METHODS));
  // With the wildcard origin, credentials are reported as "false".
  EXPECT_EQ("false", field(response, Header::FIELD_RESPONSE_ALLOW_CREDETIALS));
  EXPECT_EQ("Location", field(response, Header::FIELD_RESPONSE_EXPOSE_HEADERS));
  EXPECT_EQ("<none>", field(response, Header::FIELD_RESPONSE_ALLOW_HEADERS));
  EXPECT_EQ(0, response.getContentLength());
}

TEST(CorsRequestHandlerTest, RequestedHeadersAreEchoedOnlyWithoutCredentials)
{
  auto anyOrigin = preflight("X-SWID, Content-Type");
  hostingHandler().handleRequest(*anyOrigin, anyOrigin->fakeResponse());
  // With the wildcard origin, the requested headers are echoed back as allowed.
  EXPECT_EQ("X-SWID, Content-Type", field(anyOrigin->fakeResponse(), Header::FIELD_RESPONSE_ALLOW_HEADERS));

  CorsRequestHandler named = hostingHandler();
  named.setAllowedOrigin("https://hmi.example");
  auto withCredentials = preflight("X-SWID, Content-Type");
  named.handleRequest(*withCredentials, withCredentials->fakeResponse());
  EXPECT_EQ("true", field(withCredentials->fakeResponse(), Header::FIELD_RESPONSE_ALLOW_CREDETIALS));
  // A named origin turns credentials on and stops the echo of requested headers.
  EXPECT_EQ("<none>", field(withCredentials->fakeResponse(), Header::FIELD_RESPONSE_ALLOW_HEADERS));

  named.addAllowedHeader("X-SWID");
  named.addAllowedHeader("Content-Type");
  auto configured = preflight("X-Other");
  named.handleRequest(*configured, configured->fakeResponse());
  // Once headers are configured, they are sent in place of whatever the preflight asked for.
  EXPECT_EQ("X-SWID, Content-Type", field(configured->fakeResponse(), Header::FIELD_RESPONSE_ALLOW_HEADERS));
}

TEST(CorsRequestHandlerTest, BrokenPreflightsAreRejected)
{
  Zuno::testing::LogRecorder log;
  // An OPTIONS request with an Origin but no Access-Control-Request-Method is not treated as a
  // preflight and is refused with 400.
  FakeServerRequest noMethod("OPTIONS", "/");
  noMethod.set(Header::FIELD_REQUEST_ORIGIN, "https://hmi.example");
  EXPECT_FALSE(hostingHandler().handleRequest(noMethod, noMethod.fakeResponse()));
  EXPECT_EQ(Poco::Net::HTTPResponse::HTTP_BAD_REQUEST, noMethod.fakeResponse().getStatus());
  EXPECT_TRUE(log.contains("Error: No valid OPTION request to handle"));

  auto emptyMethod = preflight();
  emptyMethod->set(Header::FIELD_REQUEST_METHOD, "");
  hostingHandler().handleRequest(*emptyMethod, emptyMethod->fakeResponse());
  EXPECT_EQ("HTTP header field Access-Control-Request-Method is empty", emptyMethod->fakeResponse().getReason());

  auto emptyHeaders = preflight();
  // An empty request-headers field is refused, but only after allow-origin has been set.
  // Credentials have not been set at that point.
  emptyHeaders->set(Header::FIELD_REQUEST_HEADER, "");
  hostingHandler().handleRequest(*emptyHeaders, emptyHeaders->fakeResponse());
  EXPECT_EQ(Poco::Net::HTTPResponse::HTTP_BAD_REQUEST, emptyHeaders->fakeResponse().getStatus());
  EXPECT_EQ("HTTP header field Access-Control-Request-Headers is empty", emptyHeaders->fakeResponse().getReason());
  // This shows the origin field is written before the request-headers check fails.
  EXPECT_EQ("*", field(emptyHeaders->fakeResponse(), Header::FIELD_RESPONSE_ALLOW_ORIGIN));
  EXPECT_EQ("<none>", field(emptyHeaders->fakeResponse(), Header::FIELD_RESPONSE_ALLOW_CREDETIALS));
}

TEST(CorsRequestHandlerTest, AnAnswerMarkedAlreadyIsLeftAlone)
{
  auto request = preflight();
  // A response that already carries allow-origin is taken as handled elsewhere, so nothing more is
  // sent.
  request->fakeResponse().add(Header::FIELD_RESPONSE_ALLOW_ORIGIN, "*");
  EXPECT_FALSE(hostingHandler().handleRequest(*request, request->fakeResponse()));
  EXPECT_FALSE(request->fakeResponse().sent());
}

TEST(HeaderTest, ConfidentialValuesAreRedactedForLogs)
{
  // Names are matched without regard to case, and values under other names pass through unchanged.
  EXPECT_EQ(Header::REDACTED, Header::loggableValue("authorization", "Bearer secret"));
  EXPECT_EQ(Header::REDACTED, Header::loggableValue("Cookie", "id=1"));
  EXPECT_EQ(Header::REDACTED, Header::loggableValue("Proxy-Authorization", "Basic x"));
  EXPECT_EQ("text/plain", Header::loggableValue("Accept", "text/plain"));
}

TEST(HeaderTest, ConfidentialMembersOfJsonTextsAreRedactedForLogs)
{
  // Each pair is an input and its expected log text. A confidential member's value is replaced
  // whole, whether it is a string with escaped quotes, an object or array holding brackets inside
  // strings, a number, or an unterminated string. Only the member name is checked, so a
  // confidential name used as a value is kept. A quoted name with different characters or a broken
  // escape is kept. Text that is not JSON is returned as it was.
  const std::pair<std::string, std::string> cases[] = {
    {R"({"type":"subscribe","Authorization":"Bearer x\"y","event":"/a"})",
     R"({"type":"subscribe","Authorization":"<redacted>","event":"/a"})"},
    {R"({"authorization" : {"token":["a","b}"]},"b":1})", R"({"authorization" : "<redacted>","b":1})"},
    {"{\"Cookie\":42}\n{\"x\":\"Authorization\"}", "{\"Cookie\":\"<redacted>\"}\n{\"x\":\"Authorization\"}"},
    {"{\"Authorization\":\"never closed", "{\"Authorization\":\"<redacted>\""},
    // Names spelt with escapes are the names a parser reads.
    {R"({"\u0041uthorization":"Bearer x","event":"/a"})", R"({"\u0041uthorization":"<redacted>","event":"/a"})"},
    {R"({"Auth\u006Fri\u007aation":["x"],"\"Cookie\"":"kept"})",
     R"({"Auth\u006Fri\u007aation":"<redacted>","\"Cookie\"":"kept"})"},
    {R"({"C\ookie":"x","Cooki\u00e9":"kept","\u0043ookie\u":"kept"})",
     R"({"C\ookie":"<redacted>","Cooki\u00e9":"kept","\u0043ookie\u":"kept"})"},
    {R"({"plain":"text"})", R"({"plain":"text"})"},
    {"not json", "not json"}};
  for (const auto& c : cases)
  {
    EXPECT_EQ(c.second, Header::loggableJsonText(c.first)) << c.first;
  }
}

TEST(HeaderTest, ALongJsonTextIsCutAndItsPartShownRedacted)
{
  // The 980-byte pad puts the confidential value's opening quote near the cut point, ahead of a
  // value of more than 4 MiB.
  const std::string head = R"({"event":"/a","pad":")" + std::string(980, 'x') + R"(","Authorization":")";
  const std::string text = head + std::string(4 * 1024 * 1024, 's') + R"("})";
  // The output is the head up to the value's opening quote, then the quoted "<redacted>" marker,
  // then "..." and the full input length in bytes. That length is the head size plus 4194304 plus
  // 2.
  EXPECT_EQ(head.substr(0, head.size() - 1) + R"("<redacted>"... ()" + std::to_string(text.size()) + " bytes)",
            Header::loggableJsonText(text));
}

}  // namespace
}  // namespace Net
}  // namespace Zuno
