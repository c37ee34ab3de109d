#pragma once

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/SharedPtr.h>

namespace Zuno {
namespace Net {

class WebsocketConnectionManager;

/// The handler of a request that asks for a WebSocket upgrade: ordinary clients (kinds 0 to 2)
/// get at most one WebSocket per client identity and server port (409 otherwise), proxy,
/// container and external clients any number; the handshake is Poco's, the connection goes to
/// the WebSocket connection manager. The client kind is only used for that limit; nothing is
/// granted by it. An upgrade that fails before its answer went out (a request without a valid
/// handshake: 400, or 426 for another protocol version) is answered at once and its connection
/// closed, so that it holds no server thread.
///
/// Threads: one handler per request, on the HTTP server's worker thread; upgrades run in
/// parallel and meet in the manager.
class WebSocketGenericRequestHandler : public Poco::Net::HTTPRequestHandler
{
public:
  /// Poco::NullPointerException "WebsocketConnectionManager is not available!" without a manager.
  explicit WebSocketGenericRequestHandler(const Poco::SharedPtr<WebsocketConnectionManager>& manager);
  ~WebSocketGenericRequestHandler() override;

  void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override;

  static void registerNewConnection(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                                    WebsocketConnectionManager* manager);

private:
  Poco::SharedPtr<WebsocketConnectionManager> m_manager;
};

}  // namespace Net
}  // namespace Zuno
