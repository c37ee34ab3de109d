/*
 * A copyable handle on one WebSocket. It forwards writes, room checks, shutdown and registration
 * queries to the WebSocket connection manager, passing itself so the manager can find the
 * connection. Handles compare and order by the WebSocket they hold, so copies of one handle are
 * equal and can serve as keys.
 */
#include "Websocket/WebSocketProxy.h"

#include <functional>

#include <Poco/Exception.h>
#include <Poco/Net/WebSocket.h>

#include "Logging/Log.h"
#include "Websocket/WebsocketConnectionManager.h"

namespace Zuno {
namespace Net {

WebSocketProxy::WebSocketProxy(const Poco::SharedPtr<Poco::Net::WebSocket>& websocket,
                               WebsocketConnectionManager* manager)
  : m_websocket(websocket), m_manager(manager)
{
  if (!m_websocket)
  {
    return;
  }
  try
  {
    // The addresses are read once. If reading them throws, they keep their defaults and the handle
    // is still built.
    m_localAddress = m_websocket->impl()->address();
    m_remoteAddress = m_websocket->impl()->peerAddress();
  }
  catch (const Poco::Exception& e)
  {
    ZUNO_LOG_WARNING << "WebSocketProxy" << " failed to initialize members due to " << e.what() << '\n';
  }
  catch (...)
  {
    ZUNO_LOG_WARNING << "WebSocketProxy" << " failed to initialize members due to unknown exception" << '\n';
  }
}

// Copies share the WebSocket and the manager pointer.
WebSocketProxy::WebSocketProxy(const WebSocketProxy& other) = default;

WebSocketProxy& WebSocketProxy::operator=(const WebSocketProxy& other) = default;

WebSocketProxy::~WebSocketProxy() = default;

void WebSocketProxy::write(const std::string& text) const
{
  if (!m_websocket)
  {
    throw Poco::NullPointerException();
  }
  m_manager->sendMessage(*this, text);
}

bool WebSocketProxy::writeIfRoom(const std::string& text) const
{
  if (!m_websocket)
  {
    throw Poco::NullPointerException();
  }
  return m_manager->sendMessageIfRoom(*this, text);
}

bool WebSocketProxy::hasRoomFor(std::size_t bytes) const
{
  // Without a manager, every size counts as fitting.
  return m_manager == nullptr || m_manager->hasRoomFor(*this, bytes);
}

bool WebSocketProxy::shutdown()
{
  return m_manager != nullptr && m_manager->shutdownConnection(*this);
}

bool WebSocketProxy::isRegistered() const
{
  return m_manager != nullptr && m_manager->isRegistered(*this);
}

bool WebSocketProxy::operator<(const WebSocketProxy& other) const
{
  // std::less gives a total order even for pointers to unrelated objects, which the built-in <
  // does not guarantee.
  return std::less<const Poco::Net::WebSocket*>()(m_websocket.get(), other.m_websocket.get());
}

bool WebSocketProxy::operator==(const WebSocketProxy& other) const
{
  return m_websocket.get() == other.m_websocket.get();
}

bool WebSocketProxy::operator==(const Poco::Net::WebSocket& socket) const
{
  if (!m_websocket)
  {
    throw Poco::NullPointerException();
  }
  // Compares the underlying implementations, so two distinct WebSocket objects over one impl count
  // as equal.
  return m_websocket->impl() == socket.impl();
}

}  // namespace Net
}  // namespace Zuno
