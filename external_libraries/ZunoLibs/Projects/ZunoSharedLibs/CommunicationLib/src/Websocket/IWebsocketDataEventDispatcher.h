#pragma once

#include <Poco/BasicEvent.h>

#include "Websocket/WebsocketEventPayload.h"

namespace Zuno {
namespace Net {

/// Whatever raises data events of WebSocket connections: the connection manager (one event per
/// received message, its fragments joined) and the data splitter (one event per JSON message).
class IWebsocketDataEventDispatcher
{
public:
  virtual ~IWebsocketDataEventDispatcher() = default;

  Poco::BasicEvent<const WebsocketDataEventPayload> dataAvailableEvent;
};

}  // namespace Net
}  // namespace Zuno
