// What a client's unsubscribes and its close cost:
// - 1,024 subscriptions of one connection to one collection, each of its own fragment and so
//   removed by an unsubscribe of its own, one by one: beside 51,200 distinct pages of the same
//   collection that 50 other connections hold (each with "$fields", so in the index of the
//   members every page shows); alone (the baseline);
// - the close of a connection with 1,024 subscriptions to one page of the collection, each of
//   its own fragment: in one group of 51,200, its subscriptions among those of 49 other
//   connections to the page, as they came (the connection closed subscribes again before the
//   next close, so that each connection closes in turn); in a group of its own 1,024 beside the
//   same 50,176 subscriptions of the others to another page (the baseline: as many
//   subscriptions in all, so that what the manager keeps per subscription weighs the same);
//   alone.
// A removal should cost what it removes, not the groups of its node nor the rest of its group:
// build in Release, run zuno_subscription_removal_bench and compare each with its baseline.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Command/WebSocketRequestObject.h"
#include "Logging/Log.h"
#include "ServiceLib/testing/FakeSubscriptionDataSource.h"
#include "SubscriptionHandling/SubscriptionManager.h"
#include "SubscriptionTestKit.h"

namespace {

using Zuno::Command::WebSocketRequestObject;
using Zuno::Service::SubscriptionManager;
using Zuno::Service::testing::FakeSubscriptionDataSource;
using Zuno::Service::testing::SubscriptionTestKit;
using Zuno::Service::testing::subscribeRequest;

const std::size_t OTHER_CONNECTIONS = 50;
/// Those of the close, each with REMOVED subscriptions.
const std::size_t CLOSE_CONNECTIONS = 50;
const std::size_t PAGES = 1024;
const std::size_t REMOVED = 1024;
const std::string COLLECTION = "/svc/res";

using EventOf = std::string (*)(std::size_t connection, std::size_t i);

/// A manager and its connections, whose subscriptions go with it.
class Subscriptions
{
public:
  explicit Subscriptions(std::size_t connections) : kit(connections), m_connections(connections)
  {
    Logging::Log::SetLogLevel(Poco::Message::PRIO_ERROR, "");
  }
  ~Subscriptions()
  {
    for (std::size_t connection = 0; connection < m_connections; ++connection)
    {
      manager.removeAllSubscriptions(kit.proxy(connection));
    }
  }

  void subscribe(std::size_t connection, std::size_t i, EventOf eventOf)
  {
    manager.addSubscription(kit.proxy(connection), subscribeRequest(eventOf(connection, i)), &source);
  }

  SubscriptionTestKit kit;
  FakeSubscriptionDataSource source;
  SubscriptionManager manager;

private:
  const std::size_t m_connections;
};

/// Connection 0's pages are removed by the fragment; the others' are each a group of its own.
std::string ownPage(std::size_t connection, std::size_t i)
{
  return connection == 0 ? COLLECTION + "?$fields=a&$offset=" + std::to_string(i) + "#" + std::to_string(i)
                         : COLLECTION + "?$fields=a,b&$offset=" + std::to_string(i) + "&$limit=" +
                             std::to_string(connection);
}

/// One group, whatever the connection.
std::string samePage(std::size_t, std::size_t i)
{
  return COLLECTION + "?$fields=a&$limit=10#" + std::to_string(i);
}

/// Connection 0's group, and another one of the others.
std::string anotherPage(std::size_t connection, std::size_t i)
{
  return connection == 0 ? samePage(connection, i) : COLLECTION + "?$fields=a&$limit=20#" + std::to_string(i);
}

void removedOneByOne(benchmark::State& state, std::size_t others)
{
  Subscriptions subscriptions(others + 1);
  for (std::size_t connection = 1; connection <= others; ++connection)
  {
    for (std::size_t i = 0; i < PAGES; ++i)
    {
      subscriptions.subscribe(connection, i, ownPage);
    }
  }
  std::vector<WebSocketRequestObject> unsubscribes;
  for (std::size_t i = 0; i < REMOVED; ++i)
  {
    unsubscribes.emplace_back(R"({"type":"unsubscribe","event":")" + COLLECTION + "#" + std::to_string(i) + R"("})");
  }
  for (auto _ : state)
  {
    state.PauseTiming();
    for (std::size_t i = 0; i < REMOVED; ++i)
    {
      subscriptions.subscribe(0, i, ownPage);
    }
    state.ResumeTiming();
    for (const WebSocketRequestObject& unsubscribe : unsubscribes)
    {
      benchmark::DoNotOptimize(subscriptions.manager.removeSubscription(subscriptions.kit.proxy(0), unsubscribe));
    }
  }
}

/// Connections 0 to inTurn - 1 close in turn, each subscribing again before the next close.
void closedInTurn(benchmark::State& state, std::size_t connections, EventOf eventOf, std::size_t inTurn)
{
  Subscriptions subscriptions(connections);
  for (std::size_t i = 0; i < REMOVED; ++i)
  {
    for (std::size_t connection = 0; connection < connections; ++connection)
    {
      subscriptions.subscribe(connection, i, eventOf);
    }
  }
  std::size_t closing = 0;
  for (auto _ : state)
  {
    benchmark::DoNotOptimize(subscriptions.manager.removeAllSubscriptions(subscriptions.kit.proxy(closing)));
    state.PauseTiming();
    for (std::size_t i = 0; i < REMOVED; ++i)
    {
      subscriptions.subscribe(closing, i, eventOf);
    }
    closing = (closing + 1) % inTurn;
    state.ResumeTiming();
  }
}

void BM_RemovedOneByOneBesideDistinctPages(benchmark::State& state)
{
  removedOneByOne(state, OTHER_CONNECTIONS);
}
BENCHMARK(BM_RemovedOneByOneBesideDistinctPages)->Unit(benchmark::kMillisecond);

void BM_RemovedOneByOneAlone(benchmark::State& state)
{
  removedOneByOne(state, 0);
}
BENCHMARK(BM_RemovedOneByOneAlone)->Unit(benchmark::kMillisecond);

void BM_ClosedInOneGroupOf51200(benchmark::State& state)
{
  closedInTurn(state, CLOSE_CONNECTIONS, samePage, CLOSE_CONNECTIONS);
}
BENCHMARK(BM_ClosedInOneGroupOf51200)->Unit(benchmark::kMillisecond);

void BM_ClosedInAGroupOfItsOwnBesideAnother(benchmark::State& state)
{
  closedInTurn(state, CLOSE_CONNECTIONS, anotherPage, 1);
}
BENCHMARK(BM_ClosedInAGroupOfItsOwnBesideAnother)->Unit(benchmark::kMillisecond);

void BM_ClosedAlone(benchmark::State& state)
{
  closedInTurn(state, 1, samePage, 1);
}
BENCHMARK(BM_ClosedAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
