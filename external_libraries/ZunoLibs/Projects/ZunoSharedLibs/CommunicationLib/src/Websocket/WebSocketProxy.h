#pragma once

#include <string>

#include <Poco/Net/SocketAddress.h>
#include <Poco/SharedPtr.h>

namespace Poco {
namespace Net {
class WebSocket;
}
}  // namespace Poco

namespace Zuno {
namespace Net {

class WebsocketConnectionManager;

/// The copyable value handle of one registered WebSocket connection: holders write through it,
/// shut the connection down, compare it to find their connection and read its addresses, which
/// stay readable after the connection is gone. It keeps the socket object alive; writing
/// through the proxy of a removed connection is dropped by the manager.
///
/// Threads: copies may be used on any thread (the socket's reference count is atomic); the
/// manager orders concurrent writes. The manager must outlive its proxies' use.
class WebSocketProxy
{
public:
  WebSocketProxy(const Poco::SharedPtr<Poco::Net::WebSocket>& websocket, WebsocketConnectionManager* manager);
  WebSocketProxy(const WebSocketProxy& other);
  WebSocketProxy& operator=(const WebSocketProxy& other);
  ~WebSocketProxy();

  Poco::Net::SocketAddress address() const { return m_localAddress; }
  Poco::Net::SocketAddress peerAddress() const { return m_remoteAddress; }

  /// Queues the text as one text frame; Poco::NullPointerException without a socket.
  void write(const std::string& text) const;
  /// write for a text its writer keeps and writes again later: false, and nothing queued, while
  /// the connection's send queue has no room for it (see
  /// WebsocketConnectionManager::sendMessageIfRoom); Poco::NullPointerException without a socket.
  bool writeIfRoom(const std::string& text) const;
  /// Whether writeIfRoom would queue a text of that many bytes now (true without a manager).
  bool hasRoomFor(std::size_t bytes) const;

  /// True when a registered connection was removed (CLOSE frame sent).
  bool shutdown();
  /// Whether the connection is still registered at its manager (false without one). Once it
  /// is not, its close event has been raised or is being raised.
  bool isRegistered() const;

  /// Order and equality of the held socket objects (identity): proxies are equal exactly when
  /// they share one socket object.
  bool operator<(const WebSocketProxy& other) const;
  bool operator==(const WebSocketProxy& other) const;
  bool operator!=(const WebSocketProxy& other) const { return !(*this == other); }

  /// True when the socket has the same implementation as the held one;
  /// Poco::NullPointerException without a socket.
  bool operator==(const Poco::Net::WebSocket& socket) const;

  const Poco::SharedPtr<Poco::Net::WebSocket>& websocket() const { return m_websocket; }

private:
  Poco::SharedPtr<Poco::Net::WebSocket> m_websocket;
  WebsocketConnectionManager* m_manager;
  Poco::Net::SocketAddress m_localAddress;
  Poco::Net::SocketAddress m_remoteAddress;
};

}  // namespace Net
}  // namespace Zuno
