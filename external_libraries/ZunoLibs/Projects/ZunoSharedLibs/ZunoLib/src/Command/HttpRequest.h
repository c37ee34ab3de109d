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
/// its body as text, read (and inflated) completely by the constructor.
///
/// A body is capped at MAX_BODY_SIZE bytes as received and as inflated; beyond that the
/// constructor throws RequestEntityTooLargeException. Before it throws, it reads and drops a
/// received body of up to DISCARD_LIMIT bytes, so that the client, still sending, is not
/// reset before it reads the answer; a longer one is not read and the connection is marked to
/// close after the answer.
///
/// Threads: used by one thread; the server request must outlive the object.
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
  static constexpr std::size_t DISCARD_LIMIT = 4 * MAX_BODY_SIZE;

  /// Reads the body raw. Exceptions of the URI, the URL path and of reading pass out.
  explicit HttpRequest(Poco::Net::HTTPServerRequest& request);
  /// Reads the body through the decoder (inflated when it is coded).
  HttpRequest(Poco::Net::HTTPServerRequest& request, Zuno::Net::HTTPEncoderDecoder& decoder);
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

protected:
  void readHttpServerRequestContent(Zuno::Net::HTTPEncoderDecoder* decoder);

private:
  /// Drops what is left of a too large body (see the class comment) and throws; a declared
  /// length of -1 means none was declared.
  [[noreturn]] void refuseBody(std::istream& raw, Poco::Int64 declaredLength);

  std::string m_message;
  RequestType m_type = TYPE_UNSUPPORTED;
  Poco::Net::HTTPServerRequest& m_request;
};

}  // namespace Command
}  // namespace Zuno
