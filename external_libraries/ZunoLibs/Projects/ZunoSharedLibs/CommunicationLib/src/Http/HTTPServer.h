#pragma once

#include <chrono>

#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/TCPServer.h>
#include <Poco/SharedPtr.h>

#include "Http/ServerParams.h"

namespace Poco {
class ThreadPool;
namespace Net {
class ServerSocket;
}
}  // namespace Poco

namespace Zuno {
namespace Net {

/// An HTTP server of the web interface: Poco's TCP server whose connections are
/// HTTPServerConnections, each on a worker of the given pool, bounded by the given settings.
///
/// The accept thread waits for connections without a time-out (see ServerSocketImpl::poll):
/// stopAll and the destructor wake it before Poco's stop waits for it.
///
/// Threads: Poco's accept thread accepts; the pool's workers serve the connections; start,
/// stopAll (or its halves beginStop and abortRequestsBy) and destruction on the owner's thread.
class HTTPServerConnectionFactory;

class HTTPServer : public Poco::Net::TCPServer
{
public:
  HTTPServer(Poco::Net::HTTPRequestHandlerFactory::Ptr handlers, Poco::ThreadPool& pool,
             const Poco::Net::ServerSocket& socket, ServerParams::Ptr params);
  ~HTTPServer() override;

  /// How long the requests being handled have to be answered when a stop cuts them.
  static constexpr std::chrono::milliseconds ABORT_GRACE{1000};

  /// Stops accepting and tells the connections: idle ones close at once; a request being
  /// handled is answered first, and with abortCurrent cut after at most ABORT_GRACE.
  void stopAll(bool abortCurrent);
  /// stopAll(true) in two halves, so that the servers of one stop share one grace: first no
  /// more connections and the connections told (an idle one closes at once)...
  void beginStop();
  /// ...then a wait until no request is being handled, at most until graceEnd, and what is
  /// left is cut.
  void abortRequestsBy(std::chrono::steady_clock::time_point graceEnd);

private:
  HTTPServer(Poco::SharedPtr<HTTPServerConnectionFactory> connections, Poco::ThreadPool& pool,
             const Poco::Net::ServerSocket& socket, ServerParams::Ptr params);

  void wakeAcceptThread();

  Poco::SharedPtr<HTTPServerConnectionFactory> m_connections;
};

}  // namespace Net
}  // namespace Zuno
