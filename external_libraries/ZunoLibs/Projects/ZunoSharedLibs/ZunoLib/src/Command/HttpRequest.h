#pragma once

#include <cstddef>
#include <cstdint>
#include <ios>
#include <string>

#include <Poco/JSON/Object.h>
#include <Poco/SharedPtr.h>
#include <Poco/Types.h>

#include "Command/RequestBase.h"

namespace Poco {
namespace Net {
class HTTPServerRequest;
}
}  // namespace Poco

namespace Zuno {
namespace Net {
class HTTPEncoderDecoder;
}

namespace Command {

/// One HTTP request of the web interface: its parsed URL and criteria, its type by method, and
/// its body as text, read (and inflated) completely by the constructor, or, for a request made
/// HeadOnly, by readHttpServerRequestContent once what the head says has been judged.
///
/// Reading a body is bounded: it must come whole within the body time-out of the server
/// (ServerParams), and it is capped at MAX_BODY_SIZE bytes as declared, as received and as
/// inflated. A client that asked for "100 Continue" is sent it when its body is read. The read
/// throws, and marks the connection to close after the answer (what is left of the body is not
/// read):
/// - RequestEntityTooLargeException for a body beyond the cap (a declared one before anything
///   is read),
/// - Poco::TimeoutException for a body that did not come in time,
/// - Poco::DataFormatException for malformed chunks or a coding that does not decode,
/// - Poco::IOException for a connection that failed or ended before the body did.
///
/// Threads: used by one thread; the server request must outlive the object. The body is read on
/// the server thread that received the request.
class HttpRequest : public RequestBase
{
public:
  enum RequestType : std::uint32_t
  {
    TYPE_UNSUPPORTED = 0,
    TYPE_GET = 1,
    TYPE_HEAD = 2,
    TYPE_POST = 3,
    TYPE_PUT = 4,
    TYPE_DELETE = 5
  };

  static constexpr std::size_t MAX_BODY_SIZE = 1024 * 1024;

  /// Marks the constructor that leaves the body unread.
  struct HeadOnly
  {
  };

  /// Reads the body raw. Exceptions of the URI, the URL path and of reading pass out.
  explicit HttpRequest(Poco::Net::HTTPServerRequest& request);
  /// Reads the body through the decoder (inflated when it is coded).
  HttpRequest(Poco::Net::HTTPServerRequest& request, Zuno::Net::HTTPEncoderDecoder& decoder);
  /// The URL and the type; the body is left for readHttpServerRequestContent.
  HttpRequest(Poco::Net::HTTPServerRequest& request, HeadOnly);
  ~HttpRequest() override;

  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  /// The type by the method text (exact, case-sensitive); any other method is unsupported.
  void initRequestType();
  RequestType getType() const { return m_type; }
  /// The request target as received, not decoded.
  const std::string& getUrl() const;
  Poco::Net::HTTPServerRequest& getHttpRequest() const { return m_request; }

  bool hasMessage() const { return !m_message.empty(); }
  const std::string& getMessage() const { return m_message; }
  bool hasContentLength() const;
  /// The declared length, -1 without "Content-Length".
  std::streamsize getContentLength() const;

  /// The body as a JSON object; null (with an error line) when it is empty or no object.
  Poco::SharedPtr<Poco::JSON::Object> asJson() const;

  /// Reads the body (see the class comment), through the decoder when there is one; keep false
  /// reads it to its end all the same, with the same checks, but leaves the message empty.
  void readHttpServerRequestContent(Zuno::Net::HTTPEncoderDecoder* decoder, bool keep = true);

private:
  /// Marks the connection to close unless the body was read to its end, and throws.
  [[noreturn]] void refuseBody(std::istream& raw);
  /// After a read that went bad: throws the exception of the class comment for what failed.
  [[noreturn]] void failBody(const char* what);

  std::string m_message;
  RequestType m_type = TYPE_UNSUPPORTED;
  Poco::Net::HTTPServerRequest& m_request;
};

}  // namespace Command
}  // namespace Zuno
