/*
 * Checks the HTTP cache helper: which requests may carry If-None-Match, how an entity tag is
 * computed from a body given as string, buffer or JSON object, and how handleRequest compares the
 * client's tag with the current one and shapes the response. Tags are Adler-32 sums written in
 * decimal, and a match turns the response into 304 Not Modified.
 */
#include "Http/HTTPCacheHandler.h"

#include <sstream>

#include <Poco/JSON/Object.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <gtest/gtest.h>

#include "Http/Header.h"
#include "Logging/testing/LogRecorder.h"

namespace Zuno {
namespace Net {
namespace {

using Zuno::testing::LogRecorder;

// Adler-32 of "abc" as RFC 1950 defines it.
const unsigned int ABC_TAG = 0x024d0127u;

// Always sets If-None-Match, even to an empty string, so that the presence of the field can be
// tested apart from its value.
Poco::Net::HTTPRequest request(const std::string& method, const std::string& ifNoneMatch)
{
  Poco::Net::HTTPRequest r(method, "/api/v1/svc/res");
  r.set(Header::FIELD_REQUEST_IF_NONE_MATCH, ifNoneMatch);
  return r;
}

TEST(HTTPCacheHandlerTest, OnlyGetAndHeadMayAskForRevalidation)
{
  // checkRequestHeader is true for a method other than GET or HEAD that carries If-None-Match with
  // any value, empty included; without the field it is false.
  EXPECT_TRUE(HTTPCacheHandler::checkRequestHeader(request("POST", "1")));
  EXPECT_TRUE(HTTPCacheHandler::checkRequestHeader(request("DELETE", "")));
  EXPECT_FALSE(HTTPCacheHandler::checkRequestHeader(request("GET", "1")));
  EXPECT_FALSE(HTTPCacheHandler::checkRequestHeader(request("HEAD", "1")));
  EXPECT_FALSE(HTTPCacheHandler::checkRequestHeader(Poco::Net::HTTPRequest("POST", "/")));
}

TEST(HTTPCacheHandlerTest, TheTagIsTheAdler32OfTheCompactBody)
{
  EXPECT_EQ(ABC_TAG, HTTPCacheHandler::calculateETag(std::string("abc")));
  EXPECT_EQ(ABC_TAG, HTTPCacheHandler::calculateETag("abc", 3));

  Poco::SharedPtr<Poco::JSON::Object> object(new Poco::JSON::Object());
  object->set("b", 2);
  object->set("a", std::string(3000, 'x'));  // longer than one buffer of the checksum stream
  std::ostringstream compact;
  // Indent 0 and step -1 give the compact text, which is the form calculateETag must checksum for
  // the object.
  object->stringify(compact, 0, -1);
  EXPECT_EQ(HTTPCacheHandler::calculateETag(compact.str()), HTTPCacheHandler::calculateETag(object));
}

TEST(HTTPCacheHandlerTest, NoDataGivesTagZeroWithAWarning)
{
  LogRecorder log;
  // An empty string, a null buffer and a null object each give tag 0 and one warning, in that
  // order; the buffer and object cases share one message.
  EXPECT_EQ(0u, HTTPCacheHandler::calculateETag(std::string()));
  EXPECT_EQ(0u, HTTPCacheHandler::calculateETag(nullptr, 3));
  EXPECT_EQ(0u, HTTPCacheHandler::calculateETag(Poco::SharedPtr<Poco::JSON::Object>()));
  EXPECT_EQ((std::vector<std::string>{"Warning: Empty string used for ETag calculation, ignore...",
                                      "Warning: Nullpointer used for ETag calculation, ignore...",
                                      "Warning: Nullpointer used for ETag calculation, ignore..."}),
            log.lines());

  // Cleared so that only handleRequest's own warning is checked below.
  log.clear();
  Poco::Net::HTTPResponse response;
  // An empty body still puts an ETag of "0" into the header, and with no If-None-Match the result
  // is false.
  EXPECT_FALSE(HTTPCacheHandler::handleRequest(Poco::Net::HTTPRequest("GET", "/"), response, std::string()));
  EXPECT_EQ("0", response.get(Header::FIELD_RESPONSE_ETAG));
  EXPECT_TRUE(log.contains("Warning: ETag with value 0 added to HTTP header!"));
}

// ifNoneMatch is the client's field; warned tells whether parsing it must log a warning.
struct RevalidationCase
{
  std::string ifNoneMatch;
  bool notModified;
  bool warned;
};

class RevalidationTest : public ::testing::TestWithParam<RevalidationCase>
{
};

TEST_P(RevalidationTest, OnlyTheCurrentDecimalTagGivesNotModified)
{
  LogRecorder log;
  Poco::Net::HTTPResponse response;
  // Chunked encoding is switched on first, so the test can see handleRequest turn it off for a
  // 304, which carries no body.
  response.setChunkedTransferEncoding(true);
  const bool result = HTTPCacheHandler::handleRequest(request("GET", GetParam().ifNoneMatch), response, ABC_TAG);

  EXPECT_EQ(GetParam().notModified, result);
  EXPECT_EQ(std::to_string(ABC_TAG), response.get(Header::FIELD_RESPONSE_ETAG));
  EXPECT_EQ(GetParam().notModified ? Poco::Net::HTTPResponse::HTTP_NOT_MODIFIED : Poco::Net::HTTPResponse::HTTP_OK,
            response.getStatus());
  EXPECT_EQ(!GetParam().notModified, response.getChunkedTransferEncoding());
  EXPECT_EQ(GetParam().warned, log.contains("Warning: Parsing of HTTP header field \"If-None-Match\" failed. Content: " +
                                            GetParam().ifNoneMatch));
}

// Only the bare decimal tag matches. The quoted and weak (W/) forms fail to parse and warn,
// another number parses but differs, and an empty field neither matches nor warns.
INSTANTIATE_TEST_SUITE_P(IfNoneMatch, RevalidationTest,
                         ::testing::Values(RevalidationCase{std::to_string(ABC_TAG), true, false},
                                           RevalidationCase{"\"" + std::to_string(ABC_TAG) + "\"", false, true},
                                           RevalidationCase{"W/" + std::to_string(ABC_TAG), false, true},
                                           RevalidationCase{"12345", false, false}, RevalidationCase{"", false, false}));

}  // namespace
}  // namespace Net
}  // namespace Zuno
