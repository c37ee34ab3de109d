#include "Http/HTTPServer.h"

#include "Http/HTTPServerConnection.h"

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

HTTPServer::~HTTPServer() = default;

void HTTPServer::stopAll(bool abortCurrent)
{
  stop();
  m_connections->serverStopped(this, abortCurrent);
}

}  // namespace Net
}  // namespace Zuno
