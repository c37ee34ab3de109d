// A collection query over 1000 stored elements with search, sort, page and expansion to level 1,
// next to the plain query of the same collection (default page of 25, no criteria).

#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include <Poco/Dynamic/Var.h>

#include "Command/HttpResponse.h"
#include "Command/RequestBase.h"
#include "JSONDataCache/JSONDataCache.h"
#include "ServiceDBLib/testing/StoredValues.h"
#include "ServiceDBLib/testing/TestSchema.h"

namespace {

using namespace Zuno::DBData;
using Poco::Dynamic::Var;

constexpr std::uint16_t PORT = 8080;
constexpr int ELEMENTS = 1000;

// The service "home" with 10 rooms and 1000 lamps, each lamp with a name, a level, two tags and
// a reference to a room.
class Home
{
public:
  Home()
  {
    Poco::SharedPtr<Service> home = Zuno::testing::makeService("home", PORT);
    const std::vector<Endpoint> reading{Zuno::testing::globalRule(true, false, false)};
    Zuno::testing::setRules(*Zuno::testing::addResource(*home, "rooms", "room", 1, {{"floor", Integer, false}}), reading);
    Zuno::testing::setRules(
      *Zuno::testing::addResource(*home, "lamps", "lamp", 2,
                                  {{"level", Integer, false}, {"tags", String, true}, {"room", ObjectRef, false}}),
      reading);
    m_services["home"] = home;

    std::vector<std::string> rooms;
    for (int i = 0; i < 10; ++i)
    {
      std::string uuid;
      m_cache.insertXObject("home", "rooms", uuid);
      write(uuid, "name", Var("room " + std::to_string(i)));
      write(uuid, "floor", Var(i % 3));
      rooms.push_back(uuid);
    }
    for (int i = 0; i < ELEMENTS; ++i)
    {
      std::string uuid;
      m_cache.insertXObject("home", "lamps", uuid);
      write(uuid, "name", Var("lamp " + std::to_string(i)));
      write(uuid, "level", Var((i * 37) % 101));
      write(uuid, "tags", Var(ValueVectorPtr(new ValueVector{Var("tag" + std::to_string(i % 5)),
                                                               Var("group" + std::to_string(i % 13))})));
      write(uuid, "room", Var("/home/rooms/" + rooms[i % rooms.size()]));
    }
  }

  void write(const std::string& uuid, const std::string& name, const Var& value)
  {
    if (!Zuno::testing::writeStoredValue(m_cache, uuid, name, value))
    {
      throw std::runtime_error("cannot write " + name);
    }
  }

  void query(benchmark::State& state, const std::string& url)
  {
    const Zuno::Command::RequestBase request(url);
    for (auto _ : state)
    {
      Zuno::Command::HttpResponse response;
      if (m_cache.queryCache(request, response, PORT) != Poco::Net::HTTPResponse::HTTP_OK)
      {
        state.SkipWithError("query failed");
        break;
      }
      benchmark::DoNotOptimize(response.getJson());
    }
  }

private:
  Zuno::JSONDataCache::JSONDataCache::Services m_services;
  Zuno::JSONDataCache::JSONDataCache m_cache{m_services};
};

Home& home()
{
  static Home instance;
  return instance;
}

// The baseline: every element selected and rendered, the first 25 answered.
void BM_CollectionQueryPlain(benchmark::State& state)
{
  home().query(state, "/home/lamps");
}
BENCHMARK(BM_CollectionQueryPlain)->Unit(benchmark::kMillisecond);

// A search every element passes: all 1000 are selected, rendered with their rooms expanded,
// searched again, sorted and cut to a page.
void BM_CollectionQuerySearchSortPageExpand(benchmark::State& state)
{
  home().query(state, "/home/lamps?$q=lamp%20%25&$sortby=-level,name&$offset=10&$limit=20&$expand=1");
}
BENCHMARK(BM_CollectionQuerySearchSortPageExpand)->Unit(benchmark::kMillisecond);

// A search through the indexes that leaves a tenth of the elements.
void BM_CollectionQueryNarrowSearchSortPageExpand(benchmark::State& state)
{
  home().query(state, "/home/lamps?$q=lamp%201%25&tags=tag1,tag2&$sortby=-level&$limit=20&$expand=1");
}
BENCHMARK(BM_CollectionQueryNarrowSearchSortPageExpand)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
