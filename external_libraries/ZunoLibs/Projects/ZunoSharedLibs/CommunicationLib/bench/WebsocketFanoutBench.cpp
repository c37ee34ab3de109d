// One text frame fanned out to 100 WebSocket connections on loopback: the time until the last
// client has read it, through the WebSocket connection manager (queue, reactor thread) beside
// the same frame written by the calling thread straight into each socket (the baseline), in one
// run. Build in Release and run zuno_websocket_fanout_bench; compare the two real times.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <Poco/Delegate.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/WebSocket.h>
#include <benchmark/benchmark.h>

#include "CommunicationLib/testing/LoopbackPort.h"
#include "CommunicationLib/testing/ScriptedRequestHandlerFactory.h"
#include "CommunicationLib/testing/ScriptedServer.h"
#include "CommunicationLib/testing/ScriptedWebsocketService.h"
#include "Logging/Log.h"
#include "Util/testing/Recorder.h"

namespace {

using namespace Zuno::Net;

const std::size_t CONNECTIONS = 100;
const std::string FRAME =
  R"({"data":[{"id":"4f1c7c0e-2b7a-4f5e-9a3c-0d2b6f1e8a11","name":"notification","priority":3,"showState":"shown",)"
  R"("channelTypes":["PrimaryDisplay","HUD"]}],"event":"/api/v1/veldran/notifications","status":"ok","type":"data"})";

/// The test server with CONNECTIONS clients, the proxy of each, kept for the whole run.
class Fanout
{
public:
  Fanout() : m_server(testing::freeLoopbackPort(), new testing::ScriptedRequestHandlerFactory(testing::Script()))
  {
    Logging::Log::SetLogLevel(Poco::Message::PRIO_ERROR, "");
    m_service.manager().dataAvailableEvent += Poco::delegate(this, &Fanout::onData);
    if (!m_server.start())
    {
      throw std::runtime_error("the test server does not start");
    }
    std::vector<char> buffer(FRAME.size() + 64);
    for (std::size_t i = 0; i < CONNECTIONS; ++i)
    {
      Poco::Net::HTTPClientSession session(Poco::Net::SocketAddress("::1", m_server.port()));
      Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/ws", Poco::Net::HTTPRequest::HTTP_1_1);
      Poco::Net::HTTPResponse response;
      m_clients.emplace_back(session, request, response);
      m_clients.back().sendFrame("{}", 2);
      int flags = 0;
      m_clients.back().receiveFrame(buffer.data(), static_cast<int>(buffer.size()), flags);  // the echo
    }
    m_proxies.waitForCount(CONNECTIONS);
  }

  ~Fanout()
  {
    m_service.manager().dataAvailableEvent -= Poco::delegate(this, &Fanout::onData);
    m_server.stop();
  }

  std::vector<WebSocketProxy> proxies() const { return m_proxies.items(); }

  /// Every client reads the next frame; the calls return once the last one has it.
  void readAll()
  {
    for (Poco::Net::WebSocket& client : m_clients)
    {
      int flags = 0;
      if (client.receiveFrame(m_buffer.data(), static_cast<int>(m_buffer.size()), flags) != static_cast<int>(FRAME.size()))
      {
        throw std::runtime_error("unexpected frame");
      }
    }
  }

private:
  void onData(const void*, const WebsocketDataEventPayload& payload) { m_proxies.add(payload.websocket); }

  testing::ScriptedWebsocketService m_service;
  Zuno::testing::Recorder<WebSocketProxy> m_proxies;
  testing::ScriptedServer m_server;
  std::vector<Poco::Net::WebSocket> m_clients;
  std::vector<char> m_buffer = std::vector<char>(FRAME.size() + 64);
};

Fanout& fanout()
{
  static Fanout instance;
  return instance;
}

void BM_FanoutThroughTheConnectionManager(benchmark::State& state)
{
  const std::vector<WebSocketProxy> proxies = fanout().proxies();
  for (auto _ : state)
  {
    for (const WebSocketProxy& proxy : proxies)
    {
      proxy.write(FRAME);
    }
    fanout().readAll();
  }
}
BENCHMARK(BM_FanoutThroughTheConnectionManager)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_FanoutWrittenStraightIntoTheSockets(benchmark::State& state)
{
  std::vector<Poco::Net::WebSocket> sockets;
  for (const WebSocketProxy& proxy : fanout().proxies())
  {
    sockets.push_back(*proxy.websocket());
  }
  for (auto _ : state)
  {
    for (Poco::Net::WebSocket& socket : sockets)
    {
      socket.sendFrame(FRAME.data(), static_cast<int>(FRAME.size()));
    }
    fanout().readAll();
  }
}
BENCHMARK(BM_FanoutWrittenStraightIntoTheSockets)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
