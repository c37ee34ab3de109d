#pragma once

#include <istream>

namespace Poco {
class Exception;
namespace Net {
class HTTPServerRequest;
class SocketImpl;
}  // namespace Net
}  // namespace Poco

namespace Zuno {
namespace Net {

/// What the code reading a request may need of the connection it came on, where that is a
/// connection of a Poco HTTP server; a request of any other kind (a test double) has none.
///
/// Threads: the thread that serves the request.
class RequestConnection
{
public:
  /// The connection's socket, null when there is none (or it went on to a WebSocket).
  static Poco::Net::SocketImpl* socketOf(Poco::Net::HTTPServerRequest& request);
  /// What went wrong on the connection while the request was read (a time-out, a reset), null
  /// when nothing did: a body stream that failed without it was malformed, not cut off.
  static const Poco::Exception* failureOf(Poco::Net::HTTPServerRequest& request);
  /// The stream to read the request's body from: for a chunked body on a connection of the web
  /// interface's servers its strict reader (ConnectionSession), else the request's own stream.
  static std::istream& bodyOf(Poco::Net::HTTPServerRequest& request);
};

}  // namespace Net
}  // namespace Zuno
