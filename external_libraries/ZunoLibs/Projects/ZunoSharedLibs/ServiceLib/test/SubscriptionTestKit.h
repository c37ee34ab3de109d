#pragma once
// Test kit of the subscription tests: WebSocket clients on the scripted test server on [::1],
// each with the server side handle that subscriptions write to, and readers of what a client
// receives.

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>
#include <Poco/Net/WebSocket.h>

#include "Command/WebSocketRequestObject.h"
#include "CommunicationLib/testing/WebsocketTestKit.h"
#include "Websocket/WebSocketProxy.h"

namespace Zuno {
namespace Service {
namespace testing {

/// The URL of an element of the tests' service "svc" and resource "res".
const std::string ELEMENT = "/svc/res/0d6f2c80-1f1e-4a1e-9a39-2f1d1c0e0a01";

/// A connected client and the handle of its connection on the server side.
struct TestClient
{
  Poco::Net::WebSocket socket;
  Net::WebSocketProxy proxy;
};

/// The test server with a number of connected clients.
class SubscriptionTestKit
{
public:
  explicit SubscriptionTestKit(std::size_t clients = 1)
  {
    for (std::size_t i = 0; i < clients; ++i)
    {
      Poco::Net::WebSocket socket = Net::testing::connectClient(m_server.port());
      const Net::WebSocketProxy proxy = Net::testing::proxyOf(m_server, socket);
      m_clients.push_back(std::unique_ptr<TestClient>(new TestClient{socket, proxy}));
    }
  }

  TestClient& client(std::size_t index = 0) { return *m_clients.at(index); }
  const Net::WebSocketProxy& proxy(std::size_t index = 0) { return client(index).proxy; }

  /// The next text the client receives, as a JSON object.
  Poco::JSON::Object::Ptr receive(std::size_t index = 0)
  {
    const Net::testing::Frame frame = Net::testing::receiveFrame(client(index).socket);
    return Poco::JSON::Parser().parse(frame.payload).extract<Poco::JSON::Object::Ptr>();
  }

  /// Everything the client received up to now: the server writes a marker after it, and the
  /// texts before the marker are returned. A connection delivers in the order written.
  std::vector<Poco::JSON::Object::Ptr> receiveAll(std::size_t index = 0)
  {
    const std::string marker = "marker" + std::to_string(++m_markers);
    client(index).proxy.write("{\"marker\":\"" + marker + "\"}");
    std::vector<Poco::JSON::Object::Ptr> received;
    for (Poco::JSON::Object::Ptr text = receive(index); text->optValue<std::string>("marker", "") != marker;
         text = receive(index))
    {
      received.push_back(text);
    }
    return received;
  }

private:
  Net::testing::WebsocketTestServer m_server;
  std::vector<std::unique_ptr<TestClient>> m_clients;
  int m_markers = 0;
};

/// An event of ELEMENT with a "$fields" query padded to the bytes given in all (the fragment
/// included, when there is one).
inline std::string paddedEvent(std::size_t bytes, const std::string& fragment = "")
{
  const std::string head = ELEMENT + "?$fields=k";
  const std::string tail = fragment.empty() ? "" : "#" + fragment;
  return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
}

/// A subscribe request for the event, with "interval" and "updatelimit" when they are not
/// negative.
inline Command::WebSocketRequestObject subscribeRequest(const std::string& event, Poco::Int64 intervalMs = -1,
                                                        Poco::Int64 updateLimitMs = -1)
{
  std::string text = "{\"type\":\"subscribe\",\"event\":\"" + event + "\"";
  if (intervalMs >= 0)
  {
    text += ",\"interval\":" + std::to_string(intervalMs);
  }
  if (updateLimitMs >= 0)
  {
    text += ",\"updatelimit\":" + std::to_string(updateLimitMs);
  }
  return Command::WebSocketRequestObject(text + "}");
}

/// A list's data: an item with "id" (the element's last character) and "uri" for each element.
inline std::string listing(const std::vector<std::string>& elements)
{
  std::string text;
  for (const std::string& element : elements)
  {
    text += (text.empty() ? "" : ",") + (R"({"id":")" + element.substr(element.size() - 1) + R"(","uri":")" + element +
                                         R"("})");
  }
  return "[" + text + "]";
}

/// Reads the kinds of what the client received: "<type> <event>".
inline std::vector<std::string> trace(const std::vector<Poco::JSON::Object::Ptr>& received)
{
  std::vector<std::string> lines;
  for (const auto& text : received)
  {
    lines.push_back(text->getValue<std::string>("type") + " " + text->getValue<std::string>("event"));
  }
  return lines;
}

/// The notification's "data" as compact JSON text.
inline std::string dataText(const Poco::JSON::Object::Ptr& notification)
{
  std::ostringstream out;
  Poco::JSON::Stringifier::stringify(notification->get("data"), out);
  return out.str();
}

}  // namespace testing
}  // namespace Service
}  // namespace Zuno
