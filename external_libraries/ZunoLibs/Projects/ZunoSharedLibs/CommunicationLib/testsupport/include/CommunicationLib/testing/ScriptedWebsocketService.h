#pragma once

#include <Poco/SharedPtr.h>

#include "Websocket/WebsocketConnectionManager.h"
#include "Websocket/WebsocketDataObjectSplitter.h"

namespace Zuno {
namespace Net {
namespace testing {

/// The WebSocket side of the scripted server, set up as the service hosting sets it up: a
/// connection manager in the service locator (where the upgrade handler finds it) with the data
/// splitter given to it. Each JSON message is answered on its connection: {"flood": N} is answered
/// by N bytes in text frames of 100 KiB followed by {"flooded":N}; any other message comes back
/// as it came. Every removed connection is logged at information level as
/// "WebSocket closed <peer>, reason \"<reason>\"".
///
/// Threads: construction and destruction on one thread; messages are answered on the manager's
/// worker thread, closes logged on the thread that removed the connection.
class ScriptedWebsocketService
{
public:
  explicit ScriptedWebsocketService(
    const WebsocketConnectionManager::Limits& limits = WebsocketConnectionManager::Limits());
  /// Removes the manager from the service locator and destroys it (closing every connection);
  /// when someone else still holds it, it stops logging the manager's closes instead.
  ~ScriptedWebsocketService();

  ScriptedWebsocketService(const ScriptedWebsocketService&) = delete;
  ScriptedWebsocketService& operator=(const ScriptedWebsocketService&) = delete;

  WebsocketConnectionManager& manager() { return *m_manager; }
  /// The split messages (one event per JSON message, a text's in turn with other connections').
  IWebsocketDataEventDispatcher& messages() { return *m_splitter; }

private:
  void onMessage(const void* sender, const WebsocketDataEventPayload& payload);
  void onClosed(const void* sender, const WebsocketEventPayload& payload);

  Poco::SharedPtr<WebsocketDataObjectSplitter> m_splitter;
  Poco::SharedPtr<WebsocketConnectionManager> m_manager;
};

}  // namespace testing
}  // namespace Net
}  // namespace Zuno
