/*
 * Picks the content codings of one exchange from the request's fields and wraps the body streams
 * to match. The constructor reads Content-Encoding to decide how to inflate the request. It reads
 * Accept-Encoding, through accepts, to decide how to compress the answer, and sets the answer's
 * Content-Encoding at once. Deflate wins over gzip in both directions. getInputStream and
 * getOutputStream then wrap the caller's streams in Poco inflating or deflating streams held by
 * this object, and the destructor closes the compressing one.
 */
#include "Http/HTTPEncoderDecoder.h"

#include <Poco/DeflatingStream.h>
#include <Poco/InflatingStream.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/NumberParser.h>
#include <Poco/String.h>
#include <Poco/StringTokenizer.h>

namespace Zuno {
namespace Net {

namespace {

const std::string CONTENT_ENCODING = "Content-Encoding";
const std::string ACCEPT_ENCODING = "Accept-Encoding";
const std::string GZIP = "gzip";
const std::string DEFLATE = "deflate";

bool contains(const std::string& text, const std::string& part)
{
  return text.find(part) != std::string::npos;
}

// True when one element of the Accept-Encoding list names the coding (as part of its name)
// with a quality above 0; an element without a readable quality counts as accepted.
bool accepts(const std::string& acceptEncoding, const std::string& coding)
{
  // Example: "gzip;q=0, deflate" refuses gzip and accepts deflate; "x-gzip" counts as gzip because
  // contains matches part of a name.
  const Poco::StringTokenizer elements(acceptEncoding, ",", Poco::StringTokenizer::TOK_TRIM);
  for (const std::string& element : elements)
  {
    const Poco::StringTokenizer parts(element, ";", Poco::StringTokenizer::TOK_TRIM);
    if (parts.count() == 0 || !contains(parts[0], coding))
    {
      continue;
    }
    bool refused = false;
    for (std::size_t i = 1; i < parts.count(); ++i)
    {
      const std::string& parameter = parts[i];
      const std::size_t equals = parameter.find('=');
      if (equals == std::string::npos || Poco::icompare(Poco::trim(parameter.substr(0, equals)), "q") != 0)
      {
        continue;
      }
      double quality = 1.0;
      // The last q parameter of the element decides; a value that does not parse leaves the coding
      // accepted.
      refused = Poco::NumberParser::tryParseFloat(Poco::trim(parameter.substr(equals + 1)), quality) && quality <= 0.0;
    }
    if (!refused)
    {
      return true;
    }
  }
  return false;
}

}  // namespace

HTTPEncoderDecoder::HTTPEncoderDecoder(const Poco::Net::HTTPRequest& request, Poco::Net::HTTPResponse& response)
{
  if (request.has(CONTENT_ENCODING))
  {
    const std::string& coding = request.get(CONTENT_ENCODING);
    // Deflate is checked first, so a value naming both codings is read as deflate.
    m_requestDeflate = contains(coding, DEFLATE);
    m_requestGzip = !m_requestDeflate && contains(coding, GZIP);
  }
  if (request.has(ACCEPT_ENCODING))
  {
    const std::string& accepted = request.get(ACCEPT_ENCODING);
    m_responseDeflate = accepts(accepted, DEFLATE);
    m_responseGzip = !m_responseDeflate && accepts(accepted, GZIP);
    // With no acceptable coding, Content-Encoding stays unset and the answer goes out
    // uncompressed.
    if (m_responseDeflate || m_responseGzip)
    {
      response.set(CONTENT_ENCODING, m_responseDeflate ? DEFLATE : GZIP);
    }
  }
}

HTTPEncoderDecoder::~HTTPEncoderDecoder()
{
  if (!m_outputStream.isNull())
  {
    try
    {
      // close() writes the compressed stream's final bytes into body, so body must still exist
      // here.
      m_outputStream->close();
    }
    catch (...)
    {
      // The peer is gone; nothing is left to complete.
    }
  }
  m_outputStream.reset();
  m_inputStream.reset();
}

std::istream& HTTPEncoderDecoder::getInputStream(std::istream& body)
{
  if (!m_requestDeflate && !m_requestGzip)
  {
    return body;
  }
  // STREAM_ZLIB reads deflate as zlib-wrapped data, STREAM_GZIP the gzip format; assigning
  // replaces and releases any earlier stream.
  m_inputStream = new Poco::InflatingInputStream(
    body, m_requestDeflate ? Poco::InflatingStreamBuf::STREAM_ZLIB : Poco::InflatingStreamBuf::STREAM_GZIP);
  return *m_inputStream;
}

std::ostream& HTTPEncoderDecoder::getOutputStream(std::ostream& body)
{
  if (!m_responseDeflate && !m_responseGzip)
  {
    return body;
  }
  // -1 selects zlib's default compression level.
  m_outputStream = new Poco::DeflatingOutputStream(
    body, m_responseDeflate ? Poco::DeflatingStreamBuf::STREAM_ZLIB : Poco::DeflatingStreamBuf::STREAM_GZIP, -1);
  return *m_outputStream;
}

}  // namespace Net
}  // namespace Zuno
