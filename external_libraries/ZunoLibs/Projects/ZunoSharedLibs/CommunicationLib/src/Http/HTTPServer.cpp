#include "Http/HTTPServer.h"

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
  wakeAcceptThread();
  stop();
  m_connections->serverStopped(this, abortCurrent);
}

}  // namespace Net
}  // namespace Zuno
