/*
 * Computes and applies entity tags. The Adler-32 checksum of a body becomes the decimal "ETag" of
 * the answer; the body can be raw bytes, a string, or a JSON object streamed through
 * ChecksumStreamBuf. Every handleRequest overload funnels into the one that takes the number. That
 * overload sets the tag and, when the request's If-None-Match parses to the same number, turns the
 * answer into a 304. Null or empty input yields tag 0 with a warning.
 */
#include "Http/HTTPCacheHandler.h"

#include <ostream>
#include <streambuf>

#include <Poco/Checksum.h>
#include <Poco/JSON/Object.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/NumberFormatter.h>
#include <Poco/NumberParser.h>

#include "Http/Header.h"
#include "Logging/Log.h"

namespace Zuno {
namespace Net {

namespace {

const char* const NULL_DATA = "Nullpointer used for ETag calculation, ignore...";

// Feeds every byte written to it into an Adler-32 checksum, so a JSON body is tagged without
// being built as a text first.
class ChecksumStreamBuf : public std::streambuf
{
public:
  // The put area is the fixed buffer; bytes collect there until it fills, the stream syncs, or the
  // checksum is read.
  ChecksumStreamBuf() : m_checksum(Poco::Checksum::TYPE_ADLER32) { setp(m_buffer, m_buffer + sizeof(m_buffer)); }

  unsigned int checksum()
  {
    flushBuffer();
    return m_checksum.checksum();
  }

protected:
  // Called when the buffer is full. The whole buffer goes into the checksum first, so the one
  // pending character then always fits.
  int_type overflow(int_type c) override
  {
    flushBuffer();
    if (!traits_type::eq_int_type(c, traits_type::eof()))
    {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    // not_eof gives a non-eof value even for eof, so the stream never sees a write failure.
    return traits_type::not_eof(c);
  }

  int sync() override
  {
    flushBuffer();
    return 0;
  }

private:
  void flushBuffer()
  {
    // Feeds only the bytes written since the last flush, then resets the put area; with nothing
    // written the update has length 0.
    m_checksum.update(pbase(), static_cast<unsigned int>(pptr() - pbase()));
    setp(m_buffer, m_buffer + sizeof(m_buffer));
  }

  Poco::Checksum m_checksum;
  char m_buffer[1024];
};

}  // namespace

bool HTTPCacheHandler::checkRequestHeader(const Poco::Net::HTTPRequest& request)
{
  const std::string& method = request.getMethod();
  // Only methods other than GET and HEAD count here; a conditional GET or HEAD goes through
  // handleRequest instead.
  return method != Poco::Net::HTTPRequest::HTTP_GET && method != Poco::Net::HTTPRequest::HTTP_HEAD &&
         request.has(Header::FIELD_REQUEST_IF_NONE_MATCH);
}

bool HTTPCacheHandler::extractIfNoneMatch(const Poco::Net::HTTPRequest& request, unsigned int& value)
{
  if (!request.has(Header::FIELD_REQUEST_IF_NONE_MATCH))
  {
    return false;
  }
  const std::string& text = request.get(Header::FIELD_REQUEST_IF_NONE_MATCH);
  if (text.empty())
  {
    return false;
  }
  unsigned int parsed = 0;
  // The ',' is Poco's thousands separator, so "1,234" reads as 1234; quotes or a "W/" prefix make
  // parsing fail.
  if (!Poco::NumberParser::tryParseUnsigned(text, parsed, ','))
  {
    ZUNO_LOG_WARNING << "Parsing of HTTP header field \"" << Header::FIELD_REQUEST_IF_NONE_MATCH
                     << "\" failed. Content: " << Logging::clientText(text) << '\n';
    return false;
  }
  value = parsed;
  return true;
}

void HTTPCacheHandler::insertETag(Poco::Net::HTTPResponse& response, unsigned int etag)
{
  // 0 is what calculateETag returns for null or empty input; the field is set all the same.
  if (etag == 0)
  {
    ZUNO_LOG_WARNING << "ETag with value 0 added to HTTP header!" << '\n';
  }
  response.set(Header::FIELD_RESPONSE_ETAG, Poco::NumberFormatter::format(etag));
}

unsigned int HTTPCacheHandler::calculateETag(const char* data, unsigned int length)
{
  if (data == nullptr || length == 0)
  {
    ZUNO_LOG_WARNING << NULL_DATA << '\n';
    return 0;
  }
  Poco::Checksum checksum(Poco::Checksum::TYPE_ADLER32);
  checksum.update(data, length);
  return checksum.checksum();
}

unsigned int HTTPCacheHandler::calculateETag(const std::string& text)
{
  if (text.empty())
  {
    ZUNO_LOG_WARNING << "Empty string used for ETag calculation, ignore..." << '\n';
    return 0;
  }
  return calculateETag(text.data(), static_cast<unsigned int>(text.size()));
}

unsigned int HTTPCacheHandler::calculateETag(Poco::SharedPtr<Poco::JSON::Object> object)
{
  if (object.isNull())
  {
    ZUNO_LOG_WARNING << NULL_DATA << '\n';
    return 0;
  }
  ChecksumStreamBuf buffer;
  std::ostream out(&buffer);
  // Indent 0 writes the object compactly, the same text an answer sends, so the tag matches that
  // body.
  object->stringify(out, 0, -1);
  // checksum() first flushes what is still in the buffer.
  return buffer.checksum();
}

bool HTTPCacheHandler::handleRequest(const Poco::Net::HTTPRequest& request, Poco::Net::HTTPResponse& response,
                                     unsigned int etag)
{
  // The tag is set even when the answer stays 200, so the client can send it back on a later
  // request.
  insertETag(response, etag);
  unsigned int requested = 0;
  // A missing or unparsable If-None-Match never matches. Example: tag 305419896 and If-None-Match
  // "305419896" give a 304 and true, and the caller sends no body.
  if (extractIfNoneMatch(request, requested) && requested == etag)
  {
    // A 304 carries no body, so chunked transfer encoding is turned off.
    response.setChunkedTransferEncoding(false);
    response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_NOT_MODIFIED);
    return true;
  }
  return false;
}

bool HTTPCacheHandler::handleRequest(const Poco::Net::HTTPRequest& request, Poco::Net::HTTPResponse& response,
                                     const char* data, unsigned int length)
{
  return handleRequest(request, response, calculateETag(data, length));
}

bool HTTPCacheHandler::handleRequest(const Poco::Net::HTTPRequest& request, Poco::Net::HTTPResponse& response,
                                     const std::string& text)
{
  return handleRequest(request, response, calculateETag(text));
}

bool HTTPCacheHandler::handleRequest(const Poco::Net::HTTPRequest& request, Poco::Net::HTTPResponse& response,
                                     const Poco::SharedPtr<Poco::JSON::Object>& object)
{
  return handleRequest(request, response, calculateETag(object));
}

}  // namespace Net
}  // namespace Zuno
