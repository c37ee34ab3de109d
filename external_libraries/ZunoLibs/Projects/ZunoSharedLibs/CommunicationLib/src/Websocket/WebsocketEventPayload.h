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

/// What a data event carries: one received frame's payload and its flags (FIN bit and opcode).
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
