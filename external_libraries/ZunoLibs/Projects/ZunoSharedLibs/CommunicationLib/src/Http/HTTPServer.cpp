#include "Http/HTTPServer.h"

#include <algorithm>
#include <chrono>

#include "Http/HTTPServerConnection.h"
#include "ServerSocketImpl.h"

namespace Zuno {
namespace Net {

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
  beginStop();
  if (abortCurrent)
  {
    abortRequestsBy(std::chrono::steady_clock::now() + ABORT_GRACE);
  }
}

void HTTPServer::beginStop()
{
  wakeAcceptThread();
  stop();
  // Idle connections close now; the requests being handled get a short while to be answered
  // (one waiting for a data thread that stops is answered 503 at once).
  m_connections->serverStopped(this, false);
}

void HTTPServer::abortRequestsBy(std::chrono::steady_clock::time_point graceEnd)
{
  // Rounded up: the requests are cut at the grace's end, not up to a millisecond before it.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(graceEnd - std::chrono::steady_clock::now());
  m_connections->waitForRequests(std::max(left, std::chrono::milliseconds(0)));
  m_connections->serverStopped(this, true);
}

}  // namespace Net
}  // namespace Zuno
