// Collection queries of the service database.
// - Over 1000 stored elements: a query with search, sort, page and expansion to level 1, next to
//   the plain query of the same collection (default page of 25, no criteria).
// - A $q search whose value is a list of 1,600 wildcard values, next to a plain value of the same
//   length, over 634 notification-like elements: each time the URL is parsed into a request and
//   answered, as the web interface does for every GET. No element matches either value, so that
//   both answers are the same empty page and only the search differs. Each of these benchmarks
//   runs the two queries in turns: its time is the list's, "plain_ms" the plain value's, and
//   "ratio" the list's time over the plain value's in the same run.

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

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
constexpr int NOTIFICATIONS = 634;
constexpr int VALUES = 1600;

// A database of one service, written as the application writes it.
class Store
{
public:
  std::string insert(const std::string& service, const std::string& resource)
  {
    std::string uuid;
    m_cache.insertXObject(service, resource, uuid);
    return uuid;
  }

  void write(const std::string& uuid, const std::string& name, const Var& value)
  {
    if (!Zuno::testing::writeStoredValue(m_cache, uuid, name, value))
    {
      throw std::runtime_error("cannot write " + name);
    }
  }

  bool answers(const Zuno::Command::RequestBase& request)
  {
    Zuno::Command::HttpResponse response;
    const bool answered = m_cache.queryCache(request, response, PORT) == Poco::Net::HTTPResponse::HTTP_OK;
    benchmark::DoNotOptimize(response.getJson());
    return answered;
  }

  void query(benchmark::State& state, const std::string& url)
  {
    const Zuno::Command::RequestBase request(url);
    for (auto _ : state)
    {
      if (!answers(request))
      {
        state.SkipWithError("query failed");
        break;
      }
    }
  }

  // The seconds one GET of the URL takes, from its parsing to its answer.
  double get(const std::string& url)
  {
    const auto start = std::chrono::steady_clock::now();
    if (!answers(Zuno::Command::RequestBase(url)))
    {
      throw std::runtime_error("the query failed: " + url.substr(0, 80));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

protected:
  Zuno::JSONDataCache::JSONDataCache::Services m_services;
  Zuno::JSONDataCache::JSONDataCache m_cache{m_services};
};

template <typename T>
T& stored()
{
  static T instance;
  return instance;
}

// The service "home" with 10 rooms and 1000 lamps, each lamp with a name, a level, two tags and
// a reference to a room.
class Home : public Store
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
      const std::string uuid = insert("home", "rooms");
      write(uuid, "name", Var("room " + std::to_string(i)));
      write(uuid, "floor", Var(i % 3));
      rooms.push_back(uuid);
    }
    for (int i = 0; i < ELEMENTS; ++i)
    {
      const std::string uuid = insert("home", "lamps");
      write(uuid, "name", Var("lamp " + std::to_string(i)));
      write(uuid, "level", Var((i * 37) % 101));
      write(uuid, "tags", Var(ValueVectorPtr(new ValueVector{Var("tag" + std::to_string(i % 5)),
                                                               Var("group" + std::to_string(i % 13))})));
      write(uuid, "room", Var("/home/rooms/" + rooms[i % rooms.size()]));
    }
  }
};

// The baseline: every element selected and rendered, the first 25 answered.
void BM_CollectionQueryPlain(benchmark::State& state)
{
  stored<Home>().query(state, "/home/lamps");
}
BENCHMARK(BM_CollectionQueryPlain)->Unit(benchmark::kMillisecond);

// A search every element passes: all 1000 are selected, rendered with their rooms expanded,
// searched again, sorted and cut to a page.
void BM_CollectionQuerySearchSortPageExpand(benchmark::State& state)
{
  stored<Home>().query(state, "/home/lamps?$q=lamp%20%25&$sortby=-level,name&$offset=10&$limit=20&$expand=1");
}
BENCHMARK(BM_CollectionQuerySearchSortPageExpand)->Unit(benchmark::kMillisecond);

// A search through the indexes that leaves a tenth of the elements.
void BM_CollectionQueryNarrowSearchSortPageExpand(benchmark::State& state)
{
  stored<Home>().query(state, "/home/lamps?$q=lamp%201%25&tags=tag1,tag2&$sortby=-level&$limit=20&$expand=1");
}
BENCHMARK(BM_CollectionQueryNarrowSearchSortPageExpand)->Unit(benchmark::kMillisecond);

// The service "vehicle" with 634 notifications, their members as the web interface's: lower-case
// texts, numbers, flags and a list of classifications.
class Notifications : public Store
{
public:
  Notifications()
  {
    Poco::SharedPtr<Service> vehicle = Zuno::testing::makeService("vehicle", PORT);
    Zuno::testing::setRules(*Zuno::testing::addResource(*vehicle, "notifications", "notification", 1,
                                                        {{"notificationId", Integer, false},
                                                         {"priority", Integer, false},
                                                         {"classification", String, true},
                                                         {"presentationState", String, false},
                                                         {"confirmedByUser", Boolean, false},
                                                         {"userConfirmationRequired", Boolean, false},
                                                         {"showAt", Integer, false}}),
                            {Zuno::testing::globalRule(true, false, false)});
    m_services["vehicle"] = vehicle;

    const std::vector<std::string> classifications{"central_priority", "vehicle_defect", "persistent_veldran",
                                                   "dynamic_veldran"};
    const std::vector<std::string> states{"presentation_initialized", "presentation_started",
                                          "reached_minimal_presentation_duration", "presentation_finished"};
    for (int i = 0; i < NOTIFICATIONS; ++i)
    {
      const std::string uuid = insert("vehicle", "notifications");
      write(uuid, "name", Var("notification " + std::to_string(0xa000 + 3 * i)));
      write(uuid, "notificationId", Var(0xa000 + 3 * i));
      write(uuid, "priority", Var((i * 37) % 201));
      ValueVectorPtr classified(new ValueVector);
      for (std::size_t bit = 0; bit < classifications.size(); ++bit)
      {
        if ((i >> bit) % 2 == 1)
        {
          classified->push_back(Var(classifications[bit]));
        }
      }
      write(uuid, "classification", Var(classified));
      write(uuid, "presentationState", Var(states[i % states.size()]));
      write(uuid, "confirmedByUser", Var(i % 3 == 0));
      write(uuid, "userConfirmationRequired", Var(i % 5 == 0));
      write(uuid, "showAt", Var(0));
    }
  }
};

// The $q query of the value over the notifications, each wildcard written in its URL form.
std::string searchOf(const std::string& value)
{
  if (value.size() > 8192)
  {
    throw std::runtime_error("a value longer than a search may have");
  }
  std::string query = "/vehicle/notifications?$q=";
  for (const char c : value)
  {
    query += c == '%' ? std::string("%25") : std::string(1, c);
  }
  return query;
}

void againstPlainValue(benchmark::State& state, const std::vector<std::string>& values)
{
  std::string joined;
  for (const std::string& value : values)
  {
    joined += (joined.empty() ? "" : ",") + value;
  }
  const std::string list = searchOf(joined);
  const std::string plain = searchOf(std::string(joined.size(), 'o'));
  Notifications& notifications = stored<Notifications>();
  double listSeconds = 0.0;
  double plainSeconds = 0.0;
  for (auto _ : state)
  {
    plainSeconds += notifications.get(plain);
    const double seconds = notifications.get(list);
    listSeconds += seconds;
    state.SetIterationTime(seconds);
  }
  state.counters["plain_ms"] = 1000.0 * plainSeconds / static_cast<double>(state.iterations());
  state.counters["ratio"] = listSeconds / plainSeconds;
}

// One value repeated, "%o,%o,...": texts hold "o", but none ends with it.
void BM_SearchOfOneWildcardValueRepeated(benchmark::State& state)
{
  againstPlainValue(state, std::vector<std::string>(VALUES, "%o"));
}
BENCHMARK(BM_SearchOfOneWildcardValueRepeated)->UseManualTime()->Unit(benchmark::kMillisecond);

// Distinct values of upper-case letters (which no element holds) with wildcards before, between
// and after them: "%AA%", ..., "%A%A", ..., "A%A%", ...
void BM_SearchOfDistinctWildcardValues(benchmark::State& state)
{
  std::vector<std::string> values;
  for (int i = 0; static_cast<int>(values.size()) < VALUES; ++i)
  {
    const std::string a(1, static_cast<char>('A' + i / 26 % 26));
    const std::string b(1, static_cast<char>('A' + i % 26));
    const std::string forms[] = {"%" + a + b + "%", "%" + a + "%" + b, a + "%" + b + "%"};
    values.push_back(forms[i / (26 * 26)]);
  }
  againstPlainValue(state, values);
}
BENCHMARK(BM_SearchOfDistinctWildcardValues)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
