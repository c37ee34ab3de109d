#include "Http/HTTPServer.h"

#include <chrono>

#include "Http/HTTPServerConnection.h"
#include "ServerSocketImpl.h"

namespace Zuno {
namespace Net {

namespace {
const std::chrono::milliseconds ABORT_GRACE(1000);
}  // namespace

HTTPServer::HTTPServer(Poco::Net::HTTPRequestHandlerFactory::Ptr handlers, Poco::ThreadPool& pool,
                       const Poco::Net::ServerSocket& socket, ServerParams::Ptr params)
  : HTTPServer(Poco::SharedPtr<HTTPServerConnectionFactory>(new HTTPServerConnectionFactory(params, handlers)), pool,
               socket, params)
{
}

HTTPServer::HTTPServer(Poco::SharedPtr<HTTPServerConnectionFactory> connections, Poco::ThreadPool& pool,
                       const Poco::Net::ServerSocket& socket, ServerParams::Ptr params)
  : Poco::Net::TCPServer(connections, pool, socket, params), m_connections(connections)
{
}

HTTPServer::~HTTPServer()
{
  wakeAcceptThread();
}

void HTTPServer::wakeAcceptThread()
{
  auto* listening = dynamic_cast<ServerSocketImpl*>(socket().impl());
  if (listening != nullptr)
  {
    listening->stopAccepting();
  }
}

void HTTPServer::stopAll(bool abortCurrent)
{
  wakeAcceptThread();
  stop();
  if (abortCurrent)
  {
    // Idle connections close now; the requests being handled get a short while to be answered
    // (one waiting for a data thread that stops is answered 503 at once), then are cut.
    m_connections->serverStopped(this, false);
    m_connections->waitForRequests(ABORT_GRACE);
  }
  m_connections->serverStopped(this, abortCurrent);
}

}  // namespace Net
}  // namespace Zuno
