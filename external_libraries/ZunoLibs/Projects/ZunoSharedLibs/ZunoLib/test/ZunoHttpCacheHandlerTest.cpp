/*
 * Tests how ZunoHttpCacheHandler::handleRequest sets an ETag from an answer and how it answers a
 * matching If-None-Match header. The tag ignores the answer's "timestamp" member but leaves it in
 * the answer; the current tag gives 304 Not Modified and a true result. An empty response gets no
 * tag and a warning, a text body gets a numeric tag, and a null timestamp throws.
 */
#include "Http/ZunoHttpCacheHandler.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <gtest/gtest.h>

#include "Command/HttpResponse.h"
#include "Command/ResponseObject.h"
#include "Logging/testing/LogRecorder.h"

namespace Zuno {
namespace Net {
namespace {

Poco::SharedPtr<Poco::JSON::Object> answerAt(Poco::Int64 timestamp)
{
  Poco::SharedPtr<Poco::JSON::Object> answer(new Poco::JSON::Object());
  answer->set("data", "same");
  answer->set("status", "ok");
  answer->set("timestamp", timestamp);
  return answer;
}

// Runs one GET through the handler and returns the ETag header it set.
std::string etagOf(const Poco::SharedPtr<Poco::JSON::Object>& answer, const std::string& ifNoneMatch = "")
{
  Poco::Net::HTTPRequest request("GET", "/svc/res");
  if (!ifNoneMatch.empty())
  {
    request.set("If-None-Match", ifNoneMatch);
  }
  Poco::Net::HTTPResponse response;
  ZunoHttpCacheHandler::handleRequest(request, response, answer);
  return response.get("ETag");
}

TEST(ZunoHttpCacheHandlerTest, TheTimeStampDoesNotChangeTheTagAndIsKept)
{
  const auto first = answerAt(100);
  const auto second = answerAt(200);
  EXPECT_EQ(etagOf(first), etagOf(second));
  // Computing the tag must not strip or change the timestamp in the answer.
  EXPECT_EQ(200, second->getValue<Poco::Int64>("timestamp"));
  auto other = answerAt(100);
  other->set("data", "changed");
  EXPECT_NE(etagOf(first), etagOf(other));
}

TEST(ZunoHttpCacheHandlerTest, TheCurrentTagGivesNotModified)
{
  const auto answer = answerAt(100);
  const std::string tag = etagOf(answer);
  Poco::Net::HTTPRequest request("GET", "/svc/res");
  request.set("If-None-Match", tag);
  Poco::Net::HTTPResponse response;
  Command::HttpResponse body;
  body.setDataFromObject(answer);
  // A true result means the handler answered the request itself, with 304 and the same tag.
  EXPECT_TRUE(ZunoHttpCacheHandler::handleRequest(request, response, body));
  EXPECT_EQ(Poco::Net::HTTPResponse::HTTP_NOT_MODIFIED, response.getStatus());
  EXPECT_EQ(tag, response.get("ETag"));
}

TEST(ZunoHttpCacheHandlerTest, AnAnswerWithoutContentGetsNoTag)
{
  Zuno::testing::LogRecorder log;
  Poco::Net::HTTPRequest request("GET", "/svc/res");
  Poco::Net::HTTPResponse response;
  EXPECT_FALSE(ZunoHttpCacheHandler::handleRequest(request, response, Command::HttpResponse()));
  EXPECT_FALSE(response.has("ETag"));
  EXPECT_TRUE(log.contains("Warning: Missing data for ETag creation."));

  Command::HttpResponse text;
  text.setDataFromText("abc", "text/plain");
  EXPECT_FALSE(ZunoHttpCacheHandler::handleRequest(request, response, text));
  // A text body still gets a tag, written as a decimal number; with no If-None-Match header the
  // result stays false.
  EXPECT_EQ(std::to_string(0x024d0127u), response.get("ETag"));
}

TEST(ZunoHttpCacheHandlerTest, AnEmptyTimeStampIsAnError)
{
  auto answer = answerAt(1);
  // A timestamp member that is present but holds an empty Var makes the handler throw, unlike an
  // answer without any content.
  answer->set("timestamp", Poco::Dynamic::Var());
  Poco::Net::HTTPRequest request("GET", "/svc/res");
  Poco::Net::HTTPResponse response;
  EXPECT_THROW(ZunoHttpCacheHandler::handleRequest(request, response, answer), Poco::InvalidAccessException);
}

}  // namespace
}  // namespace Net
}  // namespace Zuno
