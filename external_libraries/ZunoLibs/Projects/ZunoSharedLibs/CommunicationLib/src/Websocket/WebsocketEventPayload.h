#pragma once

#include <string>

namespace Zuno {
namespace Net {

class WebSocketProxy;

/// What the close event of the WebSocket connection manager carries. The proxy lives only while
/// the event is raised; a consumer that needs it later copies it.
struct WebsocketEventPayload
{
  const WebSocketProxy& websocket;
  std::string reason;
};

/// What a data event carries: one received message's payload (its fragments joined) and the
/// flags of its first frame with the FIN bit (0x81 for text, 0x82 for binary).
/// The proxy lives only while the event is raised.
struct WebsocketDataEventPayload
{
  const WebSocketProxy& websocket;
  std::string reason;
  std::string data;
  int flags;
};

}  // namespace Net
}  // namespace Zuno
