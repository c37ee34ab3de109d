#include "CommunicationLib/testing/ScriptedWebsocketService.h"

#include <typeinfo>

#include <Poco/Delegate.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include "ApplicationServices/ApplicationServices.h"
#include "Logging/Log.h"

namespace Zuno {
namespace Net {
namespace testing {

namespace {

const std::size_t FLOOD_FRAME_BYTES = 100 * 1024;

/// The N of {"flood": N}, or 0 for any other message.
std::size_t floodSize(const std::string& message)
{
  try
  {
    Poco::JSON::Parser parser;
    const Poco::JSON::Object::Ptr object = parser.parse(message).extract<Poco::JSON::Object::Ptr>();
    return object->has("flood") ? object->getValue<std::size_t>("flood") : 0;
  }
  catch (const Poco::Exception&)
  {
    return 0;
  }
}

}  // namespace

ScriptedWebsocketService::ScriptedWebsocketService(const WebsocketConnectionManager::Limits& limits)
  : m_splitter(new WebsocketDataObjectSplitter()), m_manager(new WebsocketConnectionManager(limits))
{
  m_manager->addDataSplitter(m_splitter);
  m_manager->socketClosedEvent += Poco::delegate(this, &ScriptedWebsocketService::onClosed);
  m_splitter->dataAvailableEvent += Poco::delegate(this, &ScriptedWebsocketService::onMessage);
  ApplicationServices::getLocator()->insert(&typeid(WebsocketConnectionManager), Poco::Any(m_manager));
}

ScriptedWebsocketService::~ScriptedWebsocketService()
{
  ApplicationServices::getLocator()->erase(&typeid(WebsocketConnectionManager));
  m_splitter->dataAvailableEvent -= Poco::delegate(this, &ScriptedWebsocketService::onMessage);
  m_manager->removeDataSplitter(m_splitter);
  // The last closes are still logged; the manager goes before the object they are logged by. Out
  // of the locator, nobody can take the manager any more: when someone still holds it, its later
  // closes must not reach this object.
  if (m_manager.referenceCount() > 1)
  {
    ZUNO_LOG_WARNING << "The WebSocket connection manager outlives its service; its connections stay open." << '\n';
    m_manager->socketClosedEvent -= Poco::delegate(this, &ScriptedWebsocketService::onClosed);
  }
  m_manager.reset();
}

void ScriptedWebsocketService::onMessage(const void*, const WebsocketDataEventPayload& payload)
{
  const std::size_t flood = floodSize(payload.data);
  if (flood == 0)
  {
    payload.websocket.write(payload.data);
    return;
  }
  const std::string frame(FLOOD_FRAME_BYTES, 'x');
  for (std::size_t sent = 0; sent < flood; sent += frame.size())
  {
    payload.websocket.write(flood - sent < frame.size() ? frame.substr(0, flood - sent) : frame);
  }
  payload.websocket.write("{\"flooded\":" + std::to_string(flood) + "}");
}

void ScriptedWebsocketService::onClosed(const void*, const WebsocketEventPayload& payload)
{
  ZUNO_LOG_INFO << "WebSocket closed " << payload.websocket.peerAddress().toString() << ", reason \"" << payload.reason
                << "\"" << '\n';
}

}  // namespace testing
}  // namespace Net
}  // namespace Zuno
