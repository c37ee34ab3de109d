// Live subscriptions of the test service on loopback, in one run:
// - one element changed through the object API and fanned out to the 100 WebSocket clients
//   subscribed to it, until the last client has read its notification, beside the same
//   notification text written by the connection manager to the 100 connections (the baseline:
//   the transport alone, without the trigger, the subscription manager and the load);
// - the service's CPU time per second of wall time while 50 subscribers are connected and
//   nothing changes, beside the same service idle without any subscriber (the baseline).
// Build in Release and run zuno_live_subscription_bench; compare each pair of real times (fan-out)
// and of the "cpu_per_wall" counters (idle).

#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Delegate.h>
#include <Poco/JSON/Object.h>
#include <Poco/Net/WebSocket.h>
#include <benchmark/benchmark.h>

#include "ApplicationServices/ApplicationServices.h"
#include "ClientConnectionManager.h"
#include "CommunicationLib/testing/LoopbackPort.h"
#include "CommunicationLib/testing/WebsocketTestKit.h"
#include "Logging/Log.h"
#include "TQServiceJSONDataCache.h"
#include "TQServiceLib/testing/TestService.h"
#include "Util/testing/Recorder.h"
#include "Websocket/WebsocketConnectionManager.h"

namespace {

using Zuno::TQService::testing::TestService;

const std::size_t FANOUT_SUBSCRIBERS = 100;
const std::size_t IDLE_SUBSCRIBERS = 50;
const std::string ELEMENT = "4f1c7c0e-2b7a-4f5e-9a3c-0d2b6f1e8a11";
const std::chrono::milliseconds IDLE_SPAN(500);

Poco::SharedPtr<Poco::JSON::Object> thing(int speed)
{
  Poco::SharedPtr<Poco::JSON::Object> body(new Poco::JSON::Object());
  body->set("id", ELEMENT);
  body->set("speed", speed);
  return body;
}

/// Every subscriber comes from loopback: the one address may hold the whole connection limit.
/// The service's server factory takes this manager from the locator and removes it when it goes.
struct LoopbackMayHoldAll
{
  LoopbackMayHoldAll()
  {
    Zuno::Net::ClientConnectionManager::ConnectionLimits limits;
    limits.maxConnectionCountPerPeer = limits.maxConnectionCountTotal;
    ApplicationServices::publish(
      Poco::SharedPtr<Zuno::Net::ClientConnectionManager>(new Zuno::Net::ClientConnectionManager(limits)));
  }
};

/// The started test service with one element and a number of WebSocket clients subscribed to
/// it (no update limit, so every change is sent at once), and the server-side handle of each.
class Subscribers
{
public:
  explicit Subscribers(std::size_t count) : m_service(Zuno::Net::testing::freeLoopbackPort())
  {
    Logging::Log::SetLogLevel(Poco::Message::PRIO_ERROR, "");
    if (!m_service.startup() ||
        !m_service.cache().createXObjectByIPC(TestService::SERVICE, TestService::THINGS, thing(0)))
    {
      throw std::runtime_error("the service does not start");
    }
    m_manager = ApplicationServices::getService<Zuno::Net::WebsocketConnectionManager>();
    m_manager->dataAvailableEvent += Poco::delegate(this, &Subscribers::onData);
    const std::string subscribe = R"({"type":"subscribe","event":"/api/v1/svc/things/)" + ELEMENT + R"(","updatelimit":0})";
    for (std::size_t i = 0; i < count; ++i)
    {
      m_clients.push_back(Zuno::Net::testing::connectClient(m_service.port()));
      m_clients.back().sendFrame(subscribe.data(), static_cast<int>(subscribe.size()));
      readOne(m_clients.back());  // the acknowledgement
      readOne(m_clients.back());  // the initial update
    }
    m_proxies.waitForCount(count);
  }

  ~Subscribers()
  {
    m_manager->dataAvailableEvent -= Poco::delegate(this, &Subscribers::onData);
    for (auto& client : m_clients)
    {
      client.shutdown();
    }
    m_service.shutdown();
  }

  TestService& service() { return m_service; }
  std::vector<Zuno::Net::WebSocketProxy> proxies() const { return m_proxies.items(); }

  /// Every client reads its next frame; returns once the last one has it.
  void readAll()
  {
    for (auto& client : m_clients)
    {
      readOne(client);
    }
  }

private:
  void readOne(Poco::Net::WebSocket& client)
  {
    int flags = 0;
    if (client.receiveFrame(m_buffer.data(), static_cast<int>(m_buffer.size()), flags) <= 0)
    {
      throw std::runtime_error("no frame");
    }
  }

  void onData(const void*, const Zuno::Net::WebsocketDataEventPayload& payload) { m_proxies.add(payload.websocket); }

  LoopbackMayHoldAll m_limits;
  TestService m_service;
  Poco::SharedPtr<Zuno::Net::WebsocketConnectionManager> m_manager;
  Zuno::testing::Recorder<Zuno::Net::WebSocketProxy> m_proxies;
  std::vector<Poco::Net::WebSocket> m_clients;
  std::vector<char> m_buffer = std::vector<char>(1 << 16);
};

void BM_ElementChangeFannedOutToSubscribers(benchmark::State& state)
{
  Subscribers subscribers(FANOUT_SUBSCRIBERS);
  int speed = 0;
  for (auto _ : state)
  {
    subscribers.service().cache().updateXObjectByIPC(TestService::SERVICE, TestService::THINGS, thing(++speed));
    subscribers.readAll();
  }
}
BENCHMARK(BM_ElementChangeFannedOutToSubscribers)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_SameNotificationWrittenByTheConnectionManager(benchmark::State& state)
{
  Subscribers subscribers(FANOUT_SUBSCRIBERS);
  const std::string notification =
    R"({"data":{"id":")" + ELEMENT + R"(","label":"","name":"","speed":1,"uri":"/svc/things/)" + ELEMENT +
    R"("},"event":"/api/v1/svc/things/)" + ELEMENT + R"(","timestamp":1,"type":"data"})";
  const std::vector<Zuno::Net::WebSocketProxy> proxies = subscribers.proxies();
  for (auto _ : state)
  {
    for (const auto& proxy : proxies)
    {
      proxy.write(notification);
    }
    subscribers.readAll();
  }
}
BENCHMARK(BM_SameNotificationWrittenByTheConnectionManager)->UseRealTime()->Unit(benchmark::kMicrosecond);

double processCpuSeconds()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

/// The process's CPU time per wall time while the service idles with the subscribers.
void idle(benchmark::State& state, std::size_t count)
{
  Subscribers subscribers(count);
  double cpu = 0;
  double wall = 0;
  for (auto _ : state)
  {
    const double cpuBefore = processCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    // Nothing changes: the service's threads alone may use CPU meanwhile.
    std::this_thread::sleep_for(IDLE_SPAN);
    cpu += processCpuSeconds() - cpuBefore;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
  }
  state.counters["cpu_per_wall"] = cpu / wall;
}

void BM_IdleWithFiftySubscribers(benchmark::State& state)
{
  idle(state, IDLE_SUBSCRIBERS);
}
BENCHMARK(BM_IdleWithFiftySubscribers)->Iterations(4)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_IdleWithoutSubscribers(benchmark::State& state)
{
  idle(state, 0);
}
BENCHMARK(BM_IdleWithoutSubscribers)->Iterations(4)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
