// What telling the changes of one write costs the thread that changed the data, with 10
// connections subscribed to 1024 distinct pages each of the elements' collection:
// - 64 elements told one by one, as the object API told a write of several elements before;
// - the same 64 elements told together (SubscriptionManager::updateSubscriptionsFromChanges);
// - one element told alone (the baseline).
// Each with the written member named in every page's "$fields" (every page concerned) and with
// a member that none names (no page concerned). The updater's one load is held meanwhile, so
// that only the marking is measured. Build in Release and run zuno_change_marking_bench;
// compare each time with the baseline of its kind.

#include <memory>
#include <string>
#include <vector>

#include <Poco/JSON/Object.h>
#include <benchmark/benchmark.h>

#include "Command/RequestBase.h"
#include "Logging/Log.h"
#include "ServiceLib/testing/FakeSubscriptionDataSource.h"
#include "SubscriptionHandling/SubscriptionManager.h"
#include "SubscriptionTestKit.h"

namespace {

using Zuno::Command::HttpRequest;
using Zuno::Command::RequestBase;
using Zuno::Service::SubscriptionManager;
using Zuno::Service::testing::FakeSubscriptionDataSource;
using Zuno::Service::testing::SubscriptionTestKit;
using Zuno::Service::testing::subscribeRequest;

const std::size_t CONNECTIONS = 10;
const std::size_t PAGES = 1024;
const std::size_t ELEMENTS = 64;
const std::string COLLECTION = "/svc/res";
const char* const MEMBERS[] = {"a", "b", "c", "d", "e", "f"};

std::string element(std::size_t i)
{
  const std::string number = std::to_string(i + 1);
  return COLLECTION + "/00000000-0000-4000-8000-" + std::string(12 - number.size(), '0') + number;
}

/// The pages, each subscribed; the updater's first load held until the end.
class Pages
{
public:
  Pages() : m_kit(CONNECTIONS)
  {
    Logging::Log::SetLogLevel(Poco::Message::PRIO_ERROR, "");
    m_source.setData(COLLECTION, "[]");
    for (std::size_t connection = 0; connection < CONNECTIONS; ++connection)
    {
      for (std::size_t page = 0; page < PAGES; ++page)
      {
        // Distinct pages: a limit and an order of the members of their own.
        std::string fields;
        for (std::size_t m = 0; m < 6; ++m)
        {
          fields += std::string(m == 0 ? "" : ",") + MEMBERS[(m + page + connection) % 6];
        }
        const std::string event = COLLECTION + "?$limit=" + std::to_string(26 + page % 75) + "&$fields=" + fields +
                                  "&$offset=" + std::to_string(page / 75 + connection * 20);
        m_manager.addSubscription(m_kit.proxy(connection), subscribeRequest(event, -1, 0), &m_source)
          ->initialUpdate();
      }
      m_kit.receiveAll(connection);
    }
    m_source.holdNextFetch();
  }
  ~Pages()
  {
    m_source.releaseHeldFetch();
    for (std::size_t connection = 0; connection < CONNECTIONS; ++connection)
    {
      m_manager.removeAllSubscriptions(m_kit.proxy(connection));
    }
  }

  SubscriptionManager& manager() { return m_manager; }

private:
  SubscriptionTestKit m_kit;
  FakeSubscriptionDataSource m_source;
  SubscriptionManager m_manager;
};

/// The written member: one that every page names, or one that none names.
Poco::JSON::Object written(bool named)
{
  Poco::JSON::Object body;
  body.set(named ? "a" : "z", 1);
  return body;
}

void told(benchmark::State& state, std::size_t elements, bool together, bool named)
{
  Pages pages;
  std::vector<RequestBase> requests;
  for (std::size_t i = 0; i < elements; ++i)
  {
    requests.emplace_back(element(i));
  }
  const Poco::JSON::Object body = written(named);
  std::vector<SubscriptionManager::Change> changes;
  for (const RequestBase& request : requests)
  {
    changes.push_back(SubscriptionManager::Change{&request, &body});
  }
  for (auto _ : state)
  {
    if (together)
    {
      pages.manager().updateSubscriptionsFromChanges(HttpRequest::TYPE_POST, changes);
      continue;
    }
    for (const RequestBase& request : requests)
    {
      pages.manager().updateSubscriptionsFromRequest(HttpRequest::TYPE_POST, request, &body);
    }
  }
}

void BM_OneElementTold(benchmark::State& state)
{
  told(state, 1, false, state.range(0) != 0);
}
BENCHMARK(BM_OneElementTold)->ArgName("named")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_SixtyFourElementsToldOneByOne(benchmark::State& state)
{
  told(state, ELEMENTS, false, state.range(0) != 0);
}
BENCHMARK(BM_SixtyFourElementsToldOneByOne)->ArgName("named")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_SixtyFourElementsToldTogether(benchmark::State& state)
{
  told(state, ELEMENTS, true, state.range(0) != 0);
}
BENCHMARK(BM_SixtyFourElementsToldTogether)->ArgName("named")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
