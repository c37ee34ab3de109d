// One text frame fanned out to 100 WebSocket connections on loopback: the time until the last
// client has read it, through the WebSocket connection manager (queue, reactor thread) beside
// the same frame written by the calling thread straight into each socket (the baseline), and
// through the manager while one further peer never reads (its socket buffers full, its frames
// waiting in the manager), in one run. Build in Release and run zuno_websocket_fanout_bench;
// compare the real times: a peer that does not read must cost the others nothing measurable
// (with it / without it at most 1.3).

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
  Fanout()
    : m_service(limits()),
      m_server(testing::freeLoopbackPort(), new testing::ScriptedRequestHandlerFactory(testing::Script()), settings())
  {
    Logging::Log::SetLogLevel(Poco::Message::PRIO_ERROR, "");
    m_service.manager().dataAvailableEvent += Poco::delegate(this, &Fanout::onData);
    if (!m_server.start())
    {
      throw std::runtime_error("the test server does not start");
    }
    for (std::size_t i = 0; i < CONNECTIONS; ++i)
    {
      m_clients.push_back(connect());
    }
    m_proxies.waitForCount(CONNECTIONS);
  }

  ~Fanout()
  {
    m_service.manager().dataAvailableEvent -= Poco::delegate(this, &Fanout::onData);
    m_server.stop();
  }

  std::vector<WebSocketProxy> proxies() const { return m_proxies.items(); }

  /// A further connection that reads nothing: its socket buffers are filled and more frames
  /// wait in the manager for it. Its proxy; the client stays until the next call.
  WebSocketProxy addNonReadingPeer()
  {
    const std::size_t known = m_proxies.count();
    m_nonReading.reset(new Poco::Net::WebSocket(connect()));
    m_nonReading->setReceiveBufferSize(4096);
    m_proxies.waitForCount(known + 1);
    const WebSocketProxy proxy = m_proxies.items()[known];
    Poco::Net::WebSocket(*proxy.websocket()).setSendBufferSize(4096);
    const std::string block(64 * 1024, 'x');
    for (int i = 0; i < 16; ++i)
    {
      proxy.write(block);
    }
    // A PING answered on another connection: the reactor has tried the peer's frames by then.
    m_clients.front().sendFrame("", 0, Poco::Net::WebSocket::FRAME_FLAG_FIN | Poco::Net::WebSocket::FRAME_OP_PING);
    int flags = 0;
    m_clients.front().receiveFrame(m_buffer.data(), static_cast<int>(m_buffer.size()), flags);
    return proxy;
  }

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
  /// Every client comes from loopback: the one address may hold them all.
  static testing::ScriptedServer::Settings settings()
  {
    testing::ScriptedServer::Settings settings;
    settings.limits.maxConnectionCountPerPeer = settings.limits.maxConnectionCountTotal;
    return settings;
  }

  /// A peer that does not read stays for the whole run: it is not removed by its write time-out.
  static WebsocketConnectionManager::Limits limits()
  {
    WebsocketConnectionManager::Limits limits;
    limits.writeTimeoutMs = 3600 * 1000;
    return limits;
  }

  /// A client that sent a frame (so that its proxy is recorded) and read the echo.
  Poco::Net::WebSocket connect()
  {
    Poco::Net::HTTPClientSession session(Poco::Net::SocketAddress("::1", m_server.port()));
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/ws", Poco::Net::HTTPRequest::HTTP_1_1);
    Poco::Net::HTTPResponse response;
    Poco::Net::WebSocket client(session, request, response);
    client.sendFrame("{}", 2);
    int flags = 0;
    client.receiveFrame(m_buffer.data(), static_cast<int>(m_buffer.size()), flags);
    return client;
  }

  void onData(const void*, const WebsocketDataEventPayload& payload) { m_proxies.add(payload.websocket); }

  std::vector<char> m_buffer = std::vector<char>(FRAME.size() + 64);
  testing::ScriptedWebsocketService m_service;
  Zuno::testing::Recorder<WebSocketProxy> m_proxies;
  testing::ScriptedServer m_server;
  std::vector<Poco::Net::WebSocket> m_clients;
  std::unique_ptr<Poco::Net::WebSocket> m_nonReading;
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

void BM_FanoutThroughTheConnectionManagerBesideANonReadingPeer(benchmark::State& state)
{
  std::vector<WebSocketProxy> proxies = fanout().proxies();
  proxies.push_back(fanout().addNonReadingPeer());
  for (auto _ : state)
  {
    for (const WebSocketProxy& proxy : proxies)
    {
      proxy.write(FRAME);
    }
    fanout().readAll();
  }
}
BENCHMARK(BM_FanoutThroughTheConnectionManagerBesideANonReadingPeer)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
