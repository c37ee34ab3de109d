/*
 * Checks how HttpResponse builds and sends answers: default error texts by status, one shared ok
 * body, a Location header only for Created, header-only answers that announce the length of the
 * coded body, a single send with redacted header logging, one body kind at a time, and wrapped
 * array answers. Sent builds a GET or HEAD fake request with an optional Accept-Encoding and an
 * HTTPEncoderDecoder over it, then calls send. The fake response then holds the status, headers
 * and body that the tests read.
 */
#include "Command/HttpResponse.h"

#include <sstream>

#include <Poco/Exception.h>
#include <Poco/InflatingStream.h>
#include <Poco/StreamCopier.h>
#include <gtest/gtest.h>

#include "Command/ResponseObject.h"
#include "CommunicationLib/testing/FakeServerExchange.h"
#include "Http/HTTPEncoderDecoder.h"
#include "Logging/testing/LogRecorder.h"

namespace Zuno {
namespace Command {
namespace {

using Net::testing::FakeServerRequest;
using Net::testing::FakeServerResponse;
using Status = Poco::Net::HTTPResponse;

// Sends the answer as the hosting does, for a request accepting the given coding.
struct Sent
{
  // The request method follows headerOnly, so a header-only send is made for a HEAD request; the
  // encoder is local and lives only for the send.
  Sent(const HttpResponse& answer, bool headerOnly = false, const std::string& acceptEncoding = "")
    : request(headerOnly ? "HEAD" : "GET", "/svc/res")
  {
    if (!acceptEncoding.empty())
    {
      request.set("Accept-Encoding", acceptEncoding);
    }
    Net::HTTPEncoderDecoder encoder(request, request.fakeResponse());
    answer.send(request.fakeResponse(), encoder, headerOnly);
  }
  FakeServerResponse& response() { return request.fakeResponse(); }

  FakeServerRequest request;
};

// Indent 0 with step -1 gives compact text; members come out in key order, as the expected texts
// show.
std::string compact(const Poco::SharedPtr<Poco::JSON::Object>& object)
{
  std::ostringstream out;
  object->stringify(out, 0, -1);
  return out.str();
}

TEST(HttpResponseTest, ErrorsCarryTheDefaultTextOrTheGivenOne)
{
  // An empty message selects the status's default text, and the code is the status number.
  Sent notFound(HttpResponse::createError(Status::HTTP_NOT_FOUND, ""));
  EXPECT_EQ(Status::HTTP_NOT_FOUND, notFound.response().getStatus());
  EXPECT_EQ("{\"code\":404,\"message\":\"element not found\",\"status\":\"error\"}", notFound.response().body());
  EXPECT_EQ("application/json; charset=utf-8", notFound.response().getContentType());

  EXPECT_EQ("method not allowed",
            HttpResponse::createError(Status::HTTP_METHOD_NOT_ALLOWED, "").getJson()->getValue<std::string>("message"));
  // This form keeps the code apart from the status: the body says 1001 while the status stays 400.
  const HttpResponse custom = HttpResponse::createError(Status::HTTP_BAD_REQUEST, 1001, "bad");
  EXPECT_EQ(Status::HTTP_BAD_REQUEST, custom.getStatus());
  EXPECT_EQ("{\"code\":1001,\"message\":\"bad\",\"status\":\"error\"}", compact(custom.getJson()));
}

TEST(HttpResponseTest, DefaultMessagesFollowTheStatus)
{
  // CONFLICT and GONE share one text, as do OK and ACCEPTED.
  const std::vector<std::pair<Status::HTTPStatus, std::string>> texts{
    {Status::HTTP_OK, "ok"},
    {Status::HTTP_ACCEPTED, "ok"},
    {Status::HTTP_BAD_REQUEST, "invalid request"},
    {Status::HTTP_FORBIDDEN, "access forbidden"},
    {Status::HTTP_NOT_FOUND, "element not found"},
    {Status::HTTP_CONFLICT, "element has gone"},
    {Status::HTTP_GONE, "element has gone"},
    {Status::HTTP_INTERNAL_SERVER_ERROR, "internal processing error"},
    {Status::HTTP_NOT_IMPLEMENTED, "operation not available"},
    {Status::HTTP_REQUEST_ENTITY_TOO_LARGE, "request entity too large"},
    {Status::HTTP_PRECONDITION_FAILED, "precondition failed"}};
  for (const auto& entry : texts)
  {
    EXPECT_EQ(entry.second, getDefaultMessage(entry.first)) << entry.first;
  }
}

TEST(HttpResponseTest, OkAnswersShareOneBody)
{
  const HttpResponse first = HttpResponse::createStatusOk(Status::HTTP_CREATED);
  const HttpResponse second = HttpResponse::createStatusOk(Status::HTTP_OK);
  EXPECT_EQ(Status::HTTP_CREATED, first.getStatus());
  // Both answers point to one JSON object, so changing the body of one ok answer would change
  // every ok answer.
  EXPECT_EQ(first.getJson().get(), second.getJson().get());
  EXPECT_EQ("{\"status\":\"ok\"}", compact(first.getJson()));
  EXPECT_TRUE(HttpResponse::isSuccess(Status::HTTP_ACCEPTED));
  // NO_CONTENT is a 2xx status, yet isSuccess returns false for it.
  EXPECT_FALSE(HttpResponse::isSuccess(Status::HTTP_NO_CONTENT));
}

TEST(HttpResponseTest, TheLocationGoesOutWithCreatedOnly)
{
  HttpResponse created = HttpResponse::createStatusOk(Status::HTTP_CREATED);
  created.location = "/svc/res/1";
  EXPECT_EQ("/svc/res/1", Sent(created).response().get("Location", "<none>"));
  HttpResponse ok = HttpResponse::createStatusOk(Status::HTTP_OK);
  ok.location = "/svc/res/1";
  // A Location set on a non-Created answer is not sent.
  EXPECT_EQ("<none>", Sent(ok).response().get("Location", "<none>"));
}

TEST(HttpResponseTest, HeaderOnlyAnnouncesTheLengthOfTheCodedBody)
{
  HttpResponse answer(Status::HTTP_OK);
  answer.setDataFromText(std::string(4000, 'a'), "text/plain");
  // 4000 repeated bytes shrink under deflate, so the GET body is shorter than the text.
  Sent get(answer, false, "deflate");
  Sent head(answer, true, "deflate");
  EXPECT_LT(get.response().body().size(), 4000u);
  // The HEAD answer carries no body but announces the length the coded GET body has, along with
  // the same Content-Encoding.
  EXPECT_EQ(static_cast<std::streamsize>(get.response().body().size()), head.response().getContentLength());
  EXPECT_EQ("", head.response().body());
  EXPECT_EQ("deflate", head.response().get("Content-Encoding"));

  std::istringstream coded(get.response().body());
  // Inflating with zlib framing gives back the text, so "deflate" here means a zlib stream.
  Poco::InflatingInputStream inflating(coded, Poco::InflatingStreamBuf::STREAM_ZLIB);
  std::ostringstream plain;
  Poco::StreamCopier::copyStream(inflating, plain);
  EXPECT_EQ(std::string(4000, 'a'), plain.str());
}

TEST(HttpResponseTest, AnAnswerIsSentOnceAndHeaderFieldsAreLoggedRedacted)
{
  Zuno::testing::LogRecorder log;
  FakeServerRequest request("GET", "/svc/res");
  Net::HTTPEncoderDecoder encoder(request, request.fakeResponse());
  // Both headers are set before sending; the header log line must hide the Cookie value and show
  // the Set-Cookie value.
  request.fakeResponse().set("Set-Cookie", "visible");
  request.fakeResponse().set("Cookie", "secret");
  const HttpResponse answer = HttpResponse::createStatusOk(Status::HTTP_OK);
  answer.send(request.fakeResponse(), encoder, false);
  // The second send is refused: one send is counted and a warning is logged.
  answer.send(request.fakeResponse(), encoder, false);

  EXPECT_EQ(1, request.fakeResponse().sendCount());
  EXPECT_TRUE(log.contains("Warning: HTTP response was already send!"));
  EXPECT_TRUE(log.contains("Trace: HTTP Response-Body:\t{\"status\":\"ok\"}"));
  bool headerLogged = false;
  for (const std::string& line : log.lines())
  {
    // rfind with position 0 tests only whether the line starts with this prefix.
    if (line.rfind("Trace: HTTP Response:\t{", 0) == 0)
    {
      headerLogged = true;
      EXPECT_NE(std::string::npos, line.find("\"Cookie\"=\"<redacted>\"")) << line;
      EXPECT_NE(std::string::npos, line.find("\"Set-Cookie\"=\"visible\"")) << line;
      EXPECT_EQ(std::string::npos, line.find("secret")) << line;
    }
  }
  EXPECT_TRUE(headerLogged);
}

TEST(HttpResponseTest, OneBodyKindAtATime)
{
  HttpResponse answer;
  answer.setDataFromObject(ResponseObject());
  // Setting text after an object replaces the object, content type included, and getJson then
  // throws.
  answer.setDataFromText("plain", "text/plain");
  EXPECT_FALSE(answer.hasJsonContent());
  EXPECT_EQ("plain", answer.getText());
  EXPECT_EQ("text/plain", answer.contentType);
  EXPECT_THROW(answer.getJson(), Poco::InvalidAccessException);

  answer.setDataFromObject(ResponseObject());
  EXPECT_FALSE(answer.hasTextContent());
  EXPECT_EQ("application/json; charset=utf-8", answer.contentType);
  EXPECT_THROW(answer.getText(), Poco::InvalidAccessException);
  // A null object pointer throws NullPointerException.
  EXPECT_THROW(answer.setDataFromObject(static_cast<const ResponseObject*>(nullptr)), Poco::NullPointerException);

  // After clearData the answer goes out with length 0 and no Content-Type header.
  answer.clearData();
  EXPECT_FALSE(answer.hasContent());
  Sent empty(answer);
  EXPECT_EQ(0, empty.response().getContentLength());
  EXPECT_FALSE(empty.response().has("Content-Type"));
}

TEST(HttpResponseTest, ArrayAnswersAreWrappedWithStatusAndPaging)
{
  Poco::SharedPtr<Poco::JSON::Array> data(new Poco::JSON::Array());
  data->add(1);
  Poco::SharedPtr<Poco::JSON::Object> paging(new Poco::JSON::Object());
  paging->set("total", 1);
  HttpResponse answer;
  // The array and the paging object are stored as given, not copied, and status and timestamp are
  // added beside them.
  answer.setDataFromArray(data, paging);
  const auto body = answer.getJson();
  EXPECT_EQ("ok", body->getValue<std::string>("status"));
  EXPECT_EQ(data.get(), body->getArray("data").get());
  EXPECT_EQ(paging.get(), body->getObject("paging").get());
  EXPECT_TRUE(body->has("timestamp"));
}

}  // namespace
}  // namespace Command
}  // namespace Zuno
