// What a client's unsubscribe costs: 1,024 subscriptions of one connection to one collection,
// each of its own fragment and so removed by an unsubscribe of its own, one by one:
// - beside 51,200 distinct pages of the same collection that 50 other connections hold (each
//   with "$fields", so in the index of the members every page shows);
// - alone (the baseline).
// A removal should cost what it removes, not the groups of its node: build in Release, run
// zuno_subscription_removal_bench and compare the first with the baseline.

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
const std::size_t PAGES = 1024;
const std::size_t REMOVED = 1024;
const std::string COLLECTION = "/svc/res";

void removedOneByOne(benchmark::State& state, bool besideOthers)
{
  Logging::Log::SetLogLevel(Poco::Message::PRIO_ERROR, "");
  SubscriptionTestKit kit(OTHER_CONNECTIONS + 1);
  FakeSubscriptionDataSource source;
  SubscriptionManager manager;
  for (std::size_t connection = 1; besideOthers && connection <= OTHER_CONNECTIONS; ++connection)
  {
    for (std::size_t page = 0; page < PAGES; ++page)
    {
      const std::string event = COLLECTION + "?$fields=a,b&$offset=" + std::to_string(page) +
                                "&$limit=" + std::to_string(connection);
      manager.addSubscription(kit.proxy(connection), subscribeRequest(event), &source);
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
      manager.addSubscription(kit.proxy(0),
                              subscribeRequest(COLLECTION + "?$fields=a&$offset=" + std::to_string(i) + "#" +
                                               std::to_string(i)),
                              &source);
    }
    state.ResumeTiming();
    for (const WebSocketRequestObject& unsubscribe : unsubscribes)
    {
      benchmark::DoNotOptimize(manager.removeSubscription(kit.proxy(0), unsubscribe));
    }
  }
  for (std::size_t connection = 1; besideOthers && connection <= OTHER_CONNECTIONS; ++connection)
  {
    manager.removeAllSubscriptions(kit.proxy(connection));
  }
}

void BM_RemovedOneByOneBesideDistinctPages(benchmark::State& state)
{
  removedOneByOne(state, true);
}
BENCHMARK(BM_RemovedOneByOneBesideDistinctPages)->Unit(benchmark::kMillisecond);

void BM_RemovedOneByOneAlone(benchmark::State& state)
{
  removedOneByOne(state, false);
}
BENCHMARK(BM_RemovedOneByOneAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
