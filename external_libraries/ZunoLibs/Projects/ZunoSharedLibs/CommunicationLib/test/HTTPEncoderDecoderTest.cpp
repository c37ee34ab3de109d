/*
 * Checks the content coding helper in both directions. For a response, it picks deflate, gzip or
 * no coding from the request's Accept-Encoding, sets Content-Encoding and wraps the response body
 * stream to compress it. For a request, it wraps the incoming body to inflate it according to the
 * request's Content-Encoding. The helper is built from a request and its response together, and a
 * handler writes to or reads from the streams it hands out.
 */
#include "Http/HTTPEncoderDecoder.h"

#include <sstream>

#include <Poco/DeflatingStream.h>
#include <Poco/InflatingStream.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>
#include <gtest/gtest.h>

namespace Zuno {
namespace Net {
namespace {

struct CodingCase
{
  const char* acceptEncoding;  // null: no such field
  const char* chosen;          // the answer's Content-Encoding, null: none
};

class AnswerCodingTest : public ::testing::TestWithParam<CodingCase>
{
};

TEST_P(AnswerCodingTest, DeflateIsPreferredAndACodingOfQualityZeroIsNotChosen)
{
  Poco::Net::HTTPRequest request("GET", "/");
  if (GetParam().acceptEncoding != nullptr)
  {
    request.set("Accept-Encoding", GetParam().acceptEncoding);
  }
  Poco::Net::HTTPResponse response;
  HTTPEncoderDecoder encoder(request, response);
  const std::string chosen = GetParam().chosen != nullptr ? GetParam().chosen : "";
  EXPECT_EQ(chosen, response.get("Content-Encoding", ""));
  EXPECT_EQ(chosen == "deflate", encoder.isResponseDeflate());
  EXPECT_EQ(chosen == "gzip", encoder.isResponseGzip());
}

// Deflate wins whenever it is acceptable, even at q=0.2 against gzip at the default quality. A q
// of zero in any writing, such as Q=0.000, excludes a coding; x-gzip is answered as gzip; unknown
// or absent codings leave the response uncoded.
INSTANTIATE_TEST_SUITE_P(
  AcceptEncoding, AnswerCodingTest,
  ::testing::Values(CodingCase{"gzip, deflate", "deflate"}, CodingCase{"deflate;q=0.2, gzip", "deflate"},
                    CodingCase{"gzip", "gzip"}, CodingCase{"br", nullptr}, CodingCase{nullptr, nullptr},
                    CodingCase{"gzip;q=0", nullptr}, CodingCase{"gzip;q=0, deflate;q=0", nullptr},
                    CodingCase{"deflate; Q=0.000, gzip", "gzip"}, CodingCase{"gzip;q=1.0, deflate;q=0", "gzip"},
                    CodingCase{"x-gzip", "gzip"}));

// Decompresses with the given framing, zlib for deflate and gzip for gzip, so the test can see
// what the encoder wrote.
std::string inflate(const std::string& data, Poco::InflatingStreamBuf::StreamType type)
{
  std::istringstream in(data);
  Poco::InflatingInputStream inflating(in, type);
  std::ostringstream out;
  Poco::StreamCopier::copyStream(inflating, out);
  return out.str();
}

std::string encodedAnswer(const std::string& acceptEncoding, const std::string& text)
{
  Poco::Net::HTTPRequest request("GET", "/");
  request.set("Accept-Encoding", acceptEncoding);
  Poco::Net::HTTPResponse response;
  HTTPEncoderDecoder encoder(request, response);
  std::ostringstream body;
  encoder.getOutputStream(body) << text;
  // Closing the compressing stream writes its trailer; when no coding was chosen no such stream
  // exists, and the text has reached body as written.
  if (encoder.outputStream() != nullptr)
  {
    encoder.outputStream()->close();
  }
  return body.str();
}

TEST(HTTPEncoderDecoderTest, AnswersAreCodedInTheChosenFormat)
{
  const std::string text(5000, 'a');
  EXPECT_EQ(text, inflate(encodedAnswer("deflate", text), Poco::InflatingStreamBuf::STREAM_ZLIB));
  EXPECT_EQ(text, inflate(encodedAnswer("gzip", text), Poco::InflatingStreamBuf::STREAM_GZIP));
  EXPECT_EQ(text, encodedAnswer("br", text));
}

TEST(HTTPEncoderDecoderTest, CodedRequestBodiesAreReadInflated)
{
  for (const auto& coding : {std::make_pair("gzip", Poco::DeflatingStreamBuf::STREAM_GZIP),
                             std::make_pair("deflate", Poco::DeflatingStreamBuf::STREAM_ZLIB)})
  {
    std::ostringstream coded;
    {
      // The level -1 asks zlib for its default compression; close writes the trailer, and the
      // scope ends the stream before coded is read.
      Poco::DeflatingOutputStream deflating(coded, coding.second, -1);
      deflating << "{\"a\":1}";
      deflating.close();
    }
    Poco::Net::HTTPRequest request("POST", "/");
    request.set("Content-Encoding", coding.first);
    Poco::Net::HTTPResponse response;
    HTTPEncoderDecoder decoder(request, response);
    std::istringstream raw(coded.str());
    std::ostringstream read;
    // The stream getInputStream returns reads raw inflated according to the request's
    // Content-Encoding.
    Poco::StreamCopier::copyStream(decoder.getInputStream(raw), read);
    EXPECT_EQ("{\"a\":1}", read.str()) << coding.first;
  }
}

TEST(HTTPEncoderDecoderTest, EachOutputStreamReplacesTheLastOne)
{
  Poco::Net::HTTPRequest request("GET", "/");
  request.set("Accept-Encoding", "gzip");
  Poco::Net::HTTPResponse response;
  std::ostringstream first;
  std::ostringstream second;  // must outlive the encoder, which closes the last stream
  HTTPEncoderDecoder encoder(request, response);
  encoder.getOutputStream(first);
  // Kept only to compare addresses with the next stream and never used through.
  Poco::DeflatingOutputStream* firstStream = encoder.outputStream();
  encoder.getOutputStream(second) << "x";
  EXPECT_NE(firstStream, encoder.outputStream());
  encoder.outputStream()->close();
  EXPECT_EQ("x", inflate(second.str(), Poco::InflatingStreamBuf::STREAM_GZIP));
}

}  // namespace
}  // namespace Net
}  // namespace Zuno
