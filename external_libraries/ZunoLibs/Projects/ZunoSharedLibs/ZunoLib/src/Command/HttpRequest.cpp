/*
 * Builds one request of the web interface from Poco's server request. The delegating constructors
 * first take the URL and method, then read the body. Reading starts a receive deadline on the
 * socket and caps the raw stream with BoundedStreamBuf at MAX_BODY_SIZE, with the decoder laid
 * over it when there is one. The body is collected into a string, and then the method sorts out
 * what stopped the read: the size (refuseBody), a broken or undecodable stream (failBody), or a
 * body shorter than declared. asJson parses the kept text on demand.
 */
#include "Command/HttpRequest.h"

#include <algorithm>
#include <istream>
#include <streambuf>

#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/URI.h>

#include "Command/RequestEntityTooLargeException.h"
#include "Http/HTTPEncoderDecoder.h"
#include "Http/Header.h"
#include "Http/RequestConnection.h"
#include "Http/ServerParams.h"
#include "Logging/Log.h"
#include "ServerSocketImpl.h"
#include "Util/JSONTools.h"

namespace Zuno {
namespace Command {

namespace {

// The size of both the buffer of BoundedStreamBuf and each read in readHttpServerRequestContent.
const std::size_t CHUNK = 8192;

// Hands out at most limit bytes of the source and then reports the end; exceeded() tells
// whether the source had more, passed() how much it handed out.
class BoundedStreamBuf : public std::streambuf
{
public:
  BoundedStreamBuf(std::istream& source, std::size_t limit) : m_source(source), m_limit(limit), m_remaining(limit) {}

  bool exceeded() const { return m_exceeded; }
  std::size_t passed() const { return m_limit - m_remaining; }

protected:
  int_type underflow() override
  {
    if (gptr() < egptr())
    {
      return traits_type::to_int_type(*gptr());
    }
    // At the limit, one byte is peeked to learn whether the source has more. With a 1 MiB limit, a
    // body of exactly 1 MiB ends cleanly, and a body of 1 MiB + 1 byte sets exceeded.
    if (m_remaining == 0)
    {
      m_exceeded = m_exceeded || !traits_type::eq_int_type(m_source.peek(), traits_type::eof());
      return traits_type::eof();
    }
    // Never asks for more than is left of the limit, so no byte past it is taken from the source.
    m_source.read(m_buffer, static_cast<std::streamsize>(std::min(sizeof(m_buffer), m_remaining)));
    const std::size_t count = static_cast<std::size_t>(m_source.gcount());
    // Nothing came because the source ended or failed. This is reported as end without setting
    // exceeded, and the caller learns which case it was from the source's state.
    if (count == 0)
    {
      return traits_type::eof();
    }
    m_remaining -= count;
    setg(m_buffer, m_buffer, m_buffer + count);
    return traits_type::to_int_type(*gptr());
  }

private:
  std::istream& m_source;
  const std::size_t m_limit;
  std::size_t m_remaining;
  bool m_exceeded = false;
  char m_buffer[CHUNK];
};

}  // namespace

// A null decoder reads the body raw.
HttpRequest::HttpRequest(Poco::Net::HTTPServerRequest& request) : HttpRequest(request, HeadOnly())
{
  readHttpServerRequestContent(nullptr);
}

HttpRequest::HttpRequest(Poco::Net::HTTPServerRequest& request, Zuno::Net::HTTPEncoderDecoder& decoder)
  : HttpRequest(request, HeadOnly())
{
  readHttpServerRequestContent(&decoder);
}

HttpRequest::HttpRequest(Poco::Net::HTTPServerRequest& request, HeadOnly)
  : RequestBase(Poco::URI(request.getURI())), m_request(request)
{
  initRequestType();
}

HttpRequest::~HttpRequest() = default;

void HttpRequest::initRequestType()
{
  // The table holds references to Poco's method strings, and the first exact match sets the type.
  static const struct
  {
    const std::string& method;
    RequestType type;
  } types[] = {{Poco::Net::HTTPRequest::HTTP_GET, TYPE_GET},
               {Poco::Net::HTTPRequest::HTTP_HEAD, TYPE_HEAD},
               {Poco::Net::HTTPRequest::HTTP_POST, TYPE_POST},
               {Poco::Net::HTTPRequest::HTTP_PUT, TYPE_PUT},
               {Poco::Net::HTTPRequest::HTTP_DELETE, TYPE_DELETE}};
  m_type = TYPE_UNSUPPORTED;
  for (const auto& entry : types)
  {
    if (m_request.getMethod() == entry.method)
    {
      m_type = entry.type;
      return;
    }
  }
}

const std::string& HttpRequest::getUrl() const
{
  return m_request.getURI();
}

bool HttpRequest::hasContentLength() const
{
  return m_request.hasContentLength();
}

std::streamsize HttpRequest::getContentLength() const
{
  return m_request.getContentLength();
}

void HttpRequest::readHttpServerRequestContent(Zuno::Net::HTTPEncoderDecoder* decoder, bool keep)
{
  const bool declared = m_request.hasContentLength();
  // -1 marks a request without "Content-Length".
  const Poco::Int64 length = declared ? m_request.getContentLength64() : -1;
  // A request with neither a length nor chunks has no body (RFC 9112, 6.3); reading one
  // would wait for the client to close the connection.
  if ((declared && length < 1) || (!declared && !m_request.getChunkedTransferEncoding()))
  {
    return;
  }
  std::istream& raw = Net::RequestConnection::bodyOf(m_request);
  // A declared length over the cap is refused before any byte is read or any "100 Continue" is
  // sent. raw is not at its end, so the connection is closed.
  if (length > static_cast<Poco::Int64>(MAX_BODY_SIZE))
  {
    refuseBody(raw);
  }
  // Asked for only now that the body is wanted (an HTTP/1.0 client may not ask, RFC 9110, 10.1.1).
  Poco::Net::HTTPServerResponse& response = m_request.response();
  if (m_request.getExpectContinue() && m_request.getVersion() == Poco::Net::HTTPMessage::HTTP_1_1 && !response.sent())
  {
    response.sendContinue();
  }
  const Net::ReceiveDeadline deadline(Net::RequestConnection::socketOf(m_request),
                                      Net::ServerParams::bodyTimeoutOf(m_request));

  BoundedStreamBuf boundedBuffer(raw, MAX_BODY_SIZE);
  std::istream bounded(&boundedBuffer);
  std::istream& in = decoder != nullptr ? decoder->getInputStream(bounded) : bounded;
  std::string message;
  char chunk[CHUNK];
  // gcount keeps the last short chunk. For a body of 10000 bytes, the first read gives 8192 and
  // the second gives 1808 while it fails, and both are appended before the loop ends.
  while (in.read(chunk, sizeof(chunk)) || in.gcount() > 0)
  {
    message.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (message.size() > MAX_BODY_SIZE)
    {
      refuseBody(raw);
    }
  }
  // A coded body cut at the limit does not inflate either; that is the size's fault.
  if (boundedBuffer.exceeded())
  {
    refuseBody(raw);
  }
  // The streams keep what went wrong below them as their bad state.
  if (raw.bad())
  {
    failBody("Request body could not be read");
  }
  if (in.bad())
  {
    failBody("Request body could not be decoded");
  }
  // Only a raw read can be checked against the declared length. If fewer bytes passed than
  // declared, the connection ended early.
  if (&in == &bounded && declared && boundedBuffer.passed() < static_cast<std::size_t>(length))
  {
    response.setKeepAlive(false);
    throw Poco::IOException("Request body ended before its declared length");
  }
  // With keep false the body is still read and checked, but the message is left as it was.
  if (keep)
  {
    m_message.swap(message);
  }
}

void HttpRequest::refuseBody(std::istream& raw)
{
  // Only a body read to its end leaves the connection fit for another request.
  if (!raw.eof())
  {
    m_request.response().setKeepAlive(false);
  }
  // With the cap of 1 MiB the text reads "Request body exceeds 1048576 bytes".
  throw RequestEntityTooLargeException("Request body exceeds " + std::to_string(MAX_BODY_SIZE) + " bytes");
}

void HttpRequest::failBody(const char* what)
{
  m_request.response().setKeepAlive(false);
  // No failure recorded by the connection means the stream itself found the bytes malformed, so
  // the error is a format error.
  const Poco::Exception* failure = Net::RequestConnection::failureOf(m_request);
  if (failure == nullptr)
  {
    throw Poco::DataFormatException(what);
  }
  if (dynamic_cast<const Poco::TimeoutException*>(failure) != nullptr)
  {
    throw Poco::TimeoutException("Request body did not come in time");
  }
  // Any other connection failure becomes an IOException with what, carrying the failure's text as
  // nested text.
  throw Poco::IOException(what, failure->displayText());
}

Poco::SharedPtr<Poco::JSON::Object> HttpRequest::asJson() const
{
  if (m_message.empty())
  {
    // An empty body gives null without an error line.
    return Poco::SharedPtr<Poco::JSON::Object>();
  }
  Poco::JSON::Object::Ptr object;
  bool parsed = false;
  try
  {
    // parseJSONString reports failure by returning false. The catch turns its exceptions into the
    // same result.
    parsed = Util::JSONTools::parseJSONString(m_message, object);
  }
  catch (const Poco::Exception&)
  {
    parsed = false;  // valid JSON that is no object
  }
  if (!parsed)
  {
    // The body is logged in its loggable form, not verbatim.
    ZUNO_LOG_ERROR << "Parsing JSON obj failed: " << Net::Header::loggableJsonText(m_message) << '\n';
    return Poco::SharedPtr<Poco::JSON::Object>();
  }
  return object;
}

}  // namespace Command
}  // namespace Zuno
