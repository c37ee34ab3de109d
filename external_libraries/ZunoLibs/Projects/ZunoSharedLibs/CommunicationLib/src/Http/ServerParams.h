#pragma once

#include <Poco/AutoPtr.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Timespan.h>

namespace Poco {
namespace Net {
class HTTPServerRequest;
}
}  // namespace Poco

namespace Zuno {
namespace Net {

/// Poco's HTTP server settings and the time-outs with which a web-interface server bounds every
/// phase of a request, so that a slow client holds only its own connection and only for a while.
///
/// Threads: set before the server starts, then only read (by its connection threads).
class ServerParams : public Poco::Net::HTTPServerParams
{
public:
  using Ptr = Poco::AutoPtr<ServerParams>;

  static const Poco::Timespan DEFAULT_HEADER_TIMEOUT;
  static const Poco::Timespan DEFAULT_BODY_TIMEOUT;
  static const Poco::Timespan DEFAULT_LINGER_TIMEOUT;

  ServerParams();

  /// The request line and header fields must have come whole within this time: for the first
  /// request of a connection from its start, for a later one from its first byte. A
  /// connection whose head is late is closed without an answer.
  void setHeaderTimeout(const Poco::Timespan& timeout) { m_headerTimeout = timeout; }
  const Poco::Timespan& getHeaderTimeout() const { return m_headerTimeout; }

  /// A request body must have come whole within this time from when its reading starts.
  void setBodyTimeout(const Poco::Timespan& timeout) { m_bodyTimeout = timeout; }
  const Poco::Timespan& getBodyTimeout() const { return m_bodyTimeout; }

  /// After an answer that ends its connection, what the client still sends is read and dropped
  /// for at most this time before the close, so that the client is not reset before it has
  /// read the answer.
  void setLingerTimeout(const Poco::Timespan& timeout) { m_lingerTimeout = timeout; }
  const Poco::Timespan& getLingerTimeout() const { return m_lingerTimeout; }

  /// The body time-out of the server that received the request; the default one for a request
  /// of any other server.
  static Poco::Timespan bodyTimeoutOf(const Poco::Net::HTTPServerRequest& request);

protected:
  ~ServerParams() override;

private:
  Poco::Timespan m_headerTimeout = DEFAULT_HEADER_TIMEOUT;
  Poco::Timespan m_bodyTimeout = DEFAULT_BODY_TIMEOUT;
  Poco::Timespan m_lingerTimeout = DEFAULT_LINGER_TIMEOUT;
};

}  // namespace Net
}  // namespace Zuno
