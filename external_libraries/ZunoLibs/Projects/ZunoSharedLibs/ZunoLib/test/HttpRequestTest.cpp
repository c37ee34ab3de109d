/*
 * Checks how HttpRequest maps the method text to a type, keeps and parses the URL, and reads the
 * body. The body is read whole, inflated from gzip or deflate coding, and refused beyond
 * MAX_BODY_SIZE, both on its declared length and on its inflated size. Exchange pairs a
 * FakeServerRequest that has a declared Content-Length and an optional Content-Encoding with an
 * HTTPEncoderDecoder over it, and read() builds a HttpRequest through that decoder. Tests without
 * a coding build HttpRequest from the fake request alone. The keep-alive flag on the fake response
 * shows whether the connection survives a failed read.
 */
#include "Command/HttpRequest.h"

#include <sstream>
#include <string>

#include <Poco/DeflatingStream.h>
#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "Command/RequestEntityTooLargeException.h"
#include "CommunicationLib/testing/FakeServerExchange.h"
#include "Http/HTTPEncoderDecoder.h"
#include "Logging/testing/LogRecorder.h"

namespace Zuno {
namespace Command {
namespace {

using Net::testing::FakeServerRequest;

// Compresses text in gzip or zlib framing at zlib's default level; close() writes the trailer, so
// the returned bytes form a complete stream.
std::string deflated(const std::string& text, Poco::DeflatingStreamBuf::StreamType type)
{
  std::ostringstream out;
  Poco::DeflatingOutputStream deflating(out, type, -1);
  deflating << text;
  deflating.close();
  return out.str();
}

// A request with a declared body, read through the content coding as the hosting reads it.
struct Exchange
{
  Exchange(const std::string& method, const std::string& uri, const std::string& body, const std::string& coding = "")
    : request(method, uri, body)
  {
    // The length is declared here because a body with neither a length nor chunks is not read at
    // all.
    request.setContentLength(static_cast<std::streamsize>(body.size()));
    if (!coding.empty())
    {
      request.set("Content-Encoding", coding);
    }
    // The decoder is created last, over the finished headers, and both live as long as the
    // Exchange, so read() may be called more than once.
    decoder.reset(new Net::HTTPEncoderDecoder(request, request.fakeResponse()));
  }
  HttpRequest read() { return HttpRequest(request, *decoder); }

  FakeServerRequest request;
  std::unique_ptr<Net::HTTPEncoderDecoder> decoder;
};

TEST(HttpRequestTest, TheTypeComesFromTheExactMethodText)
{
  // Matching is exact and case-sensitive: "Get" is unsupported, as are OPTIONS and PATCH.
  const std::vector<std::pair<std::string, HttpRequest::RequestType>> methods{
    {"GET", HttpRequest::TYPE_GET},       {"HEAD", HttpRequest::TYPE_HEAD},     {"POST", HttpRequest::TYPE_POST},
    {"PUT", HttpRequest::TYPE_PUT},       {"DELETE", HttpRequest::TYPE_DELETE}, {"OPTIONS", HttpRequest::TYPE_UNSUPPORTED},
    {"PATCH", HttpRequest::TYPE_UNSUPPORTED}, {"Get", HttpRequest::TYPE_UNSUPPORTED}};
  for (const auto& method : methods)
  {
    FakeServerRequest request(method.first, "/svc/res");
    EXPECT_EQ(method.second, HttpRequest(request).getType()) << method.first;
  }
}

TEST(HttpRequestTest, TheUrlIsKeptAsReceivedAndParsed)
{
  FakeServerRequest request("GET", "/api/v1/svc/res?name=a%25b&$sortby=x");
  const HttpRequest parsed(request);
  EXPECT_EQ("/api/v1/svc/res?name=a%25b&$sortby=x", parsed.getUrl());
  EXPECT_EQ("res", parsed.getUrlPath().getResource());
  EXPECT_TRUE(parsed.hasSortbyCriteria());
  // getHttpRequest returns the very request given, not a copy.
  EXPECT_EQ(&request, &parsed.getHttpRequest());
  FakeServerRequest broken("GET", "/api/v1/%zz");
  // A malformed percent escape makes the constructor itself throw.
  EXPECT_THROW(HttpRequest{broken}, Poco::SyntaxException);
}

TEST(HttpRequestTest, BodiesAreReadWholeAndInflated)
{
  Exchange empty("POST", "/svc/res", "");
  // An empty declared body gives no message and a content length of 0.
  EXPECT_FALSE(empty.read().hasMessage());
  EXPECT_EQ(0, empty.read().getContentLength());

  FakeServerRequest chunked("POST", "/svc/res", "{\"a\":1}");
  chunked.setChunkedTransferEncoding(true);
  const HttpRequest chunkedRequest(chunked);
  EXPECT_FALSE(chunkedRequest.hasContentLength());
  // A chunked body has no declared length, reported as -1, yet it is still read whole.
  EXPECT_EQ(-1, chunkedRequest.getContentLength());
  EXPECT_EQ("{\"a\":1}", chunkedRequest.getMessage());

  // Without a length and without chunks a request has no body; nothing is read, so a client
  // that keeps its connection open is not waited for.
  FakeServerRequest undeclared("PUT", "/svc/res", "{\"a\":1}");
  EXPECT_FALSE(HttpRequest(undeclared).hasMessage());
  EXPECT_FALSE(undeclared.stream().eof());

  const std::string text = "{\"name\":\"" + std::string(20000, 'n') + "\"}";
  Exchange gzip("POST", "/svc/res", deflated(text, Poco::DeflatingStreamBuf::STREAM_GZIP), "gzip");
  EXPECT_EQ(text, gzip.read().getMessage());
  Exchange zlib("POST", "/svc/res", deflated(text, Poco::DeflatingStreamBuf::STREAM_ZLIB), "deflate");
  EXPECT_EQ(text, zlib.read().getMessage());
  // Bytes that are not zlib data under "deflate" throw DataFormatException and turn keep-alive
  // off, so the connection closes.
  Exchange corrupt("POST", "/svc/res", "not deflated at all", "deflate");
  corrupt.request.fakeResponse().setKeepAlive(true);
  EXPECT_THROW(corrupt.read(), Poco::DataFormatException);
  EXPECT_FALSE(corrupt.request.fakeResponse().getKeepAlive());

  // A body that ends before its declared length: the client is gone.
  FakeServerRequest cut("POST", "/svc/res", "{\"a\"");
  cut.setContentLength(7);
  // Seven bytes are declared but only four are sent, so reading throws IOException.
  EXPECT_THROW(HttpRequest{cut}, Poco::IOException);

  // Read to its end all the same, but not kept.
  Exchange dropped("DELETE", "/svc/res", "{\"a\":1}");
  // HeadOnly builds the request without touching the body; the stream is not yet at its end.
  HttpRequest unread(dropped.request, HttpRequest::HeadOnly());
  EXPECT_FALSE(dropped.request.stream().eof());
  // With false the body is consumed and dropped: afterwards hasMessage is false and the stream is
  // at its end.
  unread.readHttpServerRequestContent(dropped.decoder.get(), false);
  EXPECT_FALSE(unread.hasMessage());
  EXPECT_EQ(std::istream::traits_type::eof(), dropped.request.stream().peek());
}

TEST(HttpRequestTest, BodiesBeyondOneMebibyteAreRefusedAsReceivedAndAsInflated)
{
  // A body of exactly MAX_BODY_SIZE bytes is still accepted.
  const std::string limit(HttpRequest::MAX_BODY_SIZE, 'x');
  Exchange fits("POST", "/svc/res", limit);
  EXPECT_EQ(limit.size(), fits.read().getMessage().size());

  // Refused on what it declares: nothing is read, and the connection closes after the answer.
  Exchange declared("POST", "/svc/res", limit + "x");
  declared.request.fakeResponse().setKeepAlive(true);
  EXPECT_THROW(declared.read(), RequestEntityTooLargeException);
  // The first body byte is still unread, so the refusal came from the declared length alone.
  EXPECT_EQ('x', declared.request.stream().peek());
  EXPECT_FALSE(declared.request.fakeResponse().getKeepAlive());

  FakeServerRequest chunked("POST", "/svc/res", limit + "x");
  chunked.setChunkedTransferEncoding(true);
  // A chunked body declares nothing, so the limit is enforced while it is read.
  EXPECT_THROW(HttpRequest{chunked}, RequestEntityTooLargeException);

  // Ten times the limit in zero bytes compresses below 100000 bytes, so only the inflated size can
  // trip the limit.
  const std::string bomb = deflated(std::string(10 * HttpRequest::MAX_BODY_SIZE, '\0'), Poco::DeflatingStreamBuf::STREAM_GZIP);
  ASSERT_LT(bomb.size(), 100000u);
  Exchange inflated("POST", "/svc/res", bomb, "gzip");
  EXPECT_THROW(inflated.read(), RequestEntityTooLargeException);

  Exchange huge("POST", "/svc/res", "");
  // A declared length of 2^40 bytes is refused before any read.
  huge.request.setContentLength64(1LL << 40);
  huge.request.fakeResponse().setKeepAlive(true);
  EXPECT_THROW(huge.read(), RequestEntityTooLargeException);
  EXPECT_FALSE(huge.request.fakeResponse().getKeepAlive());  // the rest is not read
}

TEST(HttpRequestTest, OnlyAJsonObjectBodyIsJson)
{
  Zuno::testing::LogRecorder log;
  // An empty body gives a null object rather than an error.
  EXPECT_TRUE(Exchange("POST", "/svc/res", "").read().asJson().isNull());
  const auto object = Exchange("POST", "/svc/res", "{}").read().asJson();
  ASSERT_FALSE(object.isNull());
  EXPECT_EQ(0u, object->size());
  for (const std::string body : {"[1,2]", "plain words"})
  {
    // Cleared for each body so the check sees only that body's error line.
    log.clear();
    EXPECT_TRUE(Exchange("POST", "/svc/res", body).read().asJson().isNull());
    EXPECT_TRUE(log.contains("Error: Parsing JSON obj failed: " + body)) << body;
  }
}

}  // namespace
}  // namespace Command
}  // namespace Zuno
