// The answers of collection and element queries pinned byte for byte: for every URL of the
// table, the status, the body as it goes on the wire and the log lines of a first and a second
// query are compared with the transcript recorded in CollectionQueryAnswers.txt (in which the
// UUIDs of the test's lamps and rooms are shortened to "L<n>" and "R<n>"); a subscription fetch
// of the same URL must carry the same data and paging as the HTTP answer. A case without a
// recorded block fails and prints the block to record: an answer changed on purpose is recorded
// anew by deleting its block.
//
// The database holds 27 lamps (more than one default page) with values of every type, ties in
// their levels, members left unset, and arrays of references; for the cases marked so, one of
// the rooms they reference is deleted before the first query, which prunes the references.
// Besides them, objects that cannot be written: one whose "id" is not its UUID, one without
// values.

#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <Poco/JSON/Object.h>
#include <Poco/RegularExpression.h>
#include <Poco/String.h>
#include <gtest/gtest.h>

#include "Command/HttpResponse.h"
#include "Command/RequestBase.h"
#include "Command/WebSocketResponseObject.h"
#include "JSONDataCache/DBData/Element.h"
#include "JSONDataCache/DBData/Endpoint.h"
#include "JSONDataCache/DBData/Resource.h"
#include "JSONDataCache/DBData/Service.h"
#include "JSONDataCache/JSONDataCache.h"
#include "Logging/testing/LogRecorder.h"
#include "ServiceDBLib/testing/StoredValues.h"
#include "ServiceDBLib/testing/TestSchema.h"
#include "Util/testing/JsonTestText.h"

namespace Zuno {
namespace JSONDataCache {
namespace {

using namespace DBData;
using DBData::Service;
using Poco::Dynamic::Var;
using Zuno::testing::jsonText;

constexpr std::uint16_t PORT = 8080;
constexpr int LAMPS = 27;

std::string roomUuid(int i)
{
  return "e0000000-0000-4000-8000-00000000000" + std::to_string(i);
}

std::string lampUuid(int i)
{
  return std::string("d0000000-0000-4000-8000-0000000000") + (i < 10 ? "0" : "") + std::to_string(i);
}

std::string roomUrl(int i)
{
  return "/home/rooms/" + roomUuid(i);
}

Var texts(const std::vector<std::string>& values)
{
  ValueVectorPtr vector(new ValueVector());
  for (const auto& value : values)
  {
    vector->push_back(Var(value));
  }
  return Var(vector);
}

struct QueryCase
{
  std::string url;  ///< "{LAMP7}" and "{ROOM0}" stand for those UUIDs
  bool cellarDeleted;
};

void PrintTo(const QueryCase& query, std::ostream* out)
{
  *out << (query.cellarDeleted ? "(cellar deleted) " : "") << query.url;
}

class CollectionQueryTest : public ::testing::TestWithParam<QueryCase>
{
protected:
  CollectionQueryTest()
  {
    Poco::SharedPtr<Service> home = Zuno::testing::makeService("home", PORT);
    home->setId(UUID("a0000000-0000-4000-8000-000000000001"));
    services["home"] = home;
    const std::vector<Endpoint> reading{Zuno::testing::globalRule(true, false, false)};
    auto rooms = Zuno::testing::addResource(*home, "rooms", "room", 1, {{"floor", Integer, false}});
    rooms->setId(UUID("a0000000-0000-4000-8000-000000000002"));
    Zuno::testing::setRules(*rooms, reading);
    auto lamps = Zuno::testing::addResource(*home, "lamps", "lamp", 2,
                                            {{"level", Integer, false},
                                             {"watts", Number, false},
                                             {"on", Boolean, false},
                                             {"serial", IntegerUnsigned, false},
                                             {"tags", String, true},
                                             {"room", ObjectRef, false},
                                             {"near", ObjectRef, true}});
    lamps->setId(UUID("a0000000-0000-4000-8000-000000000003"));
    Zuno::testing::setRules(*lamps, reading);
    // One of its two objects carries an "id" that is not its UUID.
    auto broken = Zuno::testing::addResource(*home, "broken", "thing", 3, {{"level", Integer, false}});
    broken->setId(UUID("a0000000-0000-4000-8000-000000000004"));
    Zuno::testing::setRules(*broken, reading);
    // An element type without attributes: its objects hold no values and cannot be written.
    Poco::SharedPtr<Resource> empty(new Resource(*home));
    empty->setName("empty");
    empty->setId(UUID("a0000000-0000-4000-8000-000000000005"));
    Poco::SharedPtr<Element> nothing(new Element(*empty));
    nothing->setDBID(4);
    empty->setElement(nothing);
    home->addResource(empty);
    Zuno::testing::setRules(*empty, reading);

    const std::vector<std::string> roomNames{"kitchen", "hall", "attic", "cellar"};
    for (int i = 0; i < 4; ++i)
    {
      insert("rooms", roomUuid(i));
      write(roomUuid(i), "name", Var(roomNames[i]));
      write(roomUuid(i), "floor", Var(i == 3 ? -1 : i / 2));
    }
    for (int i = 1; i <= LAMPS; ++i)
    {
      const std::string uuid = lampUuid(i);
      insert("lamps", uuid);
      if (i % 8 != 0)
      {
        write(uuid, "name", Var("lamp " + std::to_string(i)));
      }
      write(uuid, "level", Var(i % 7));
      if (i % 5 != 0)
      {
        write(uuid, "watts", Var(2.5 * (i % 4)));
      }
      write(uuid, "on", Var(i % 2 == 0));
      write(uuid, "serial", Var(static_cast<Poco::UInt64>(1000 + (i * 7919) % 101)));
      if (i % 6 != 0)
      {
        write(uuid, "tags", texts({"t" + std::to_string(i % 3), "g" + std::to_string(i % 4)}));
      }
      if (i % 9 != 0)
      {
        write(uuid, "room", Var(roomUrl(i % 4)));
      }
      if (i % 5 == 1)
      {
        write(uuid, "near", texts({roomUrl(0), roomUrl(3), roomUrl(2)}));
      }
      else if (i % 5 == 2)
      {
        write(uuid, "near", texts({roomUrl(3)}));
      }
    }
    for (int i = 1; i <= 2; ++i)
    {
      const std::string uuid = "f0000000-0000-4000-8000-00000000000" + std::to_string(i);
      insert("broken", uuid);
      write(uuid, "level", Var(i));
    }
    insert("empty", "f0000000-0000-4000-8000-000000000003");
    write("f0000000-0000-4000-8000-000000000002", "id", Var(std::string("f0000000-0000-4000-8000-000000000009")));
    if (GetParam().cellarDeleted)
    {
      // The lamps that name the cellar hold dangling references.
      EXPECT_TRUE(cache.deleteXObject(roomUuid(3)));
    }
  }

  void insert(const std::string& resource, std::string uuid)
  {
    ASSERT_TRUE(cache.insertXObject("home", resource, uuid));
  }

  void write(const std::string& uuid, const std::string& name, const Var& value)
  {
    ASSERT_TRUE(Zuno::testing::writeStoredValue(cache, uuid, name, value)) << uuid << " " << name;
  }

  struct Transcript
  {
    std::string answer;  ///< the lines "status" and "body"
    std::string logs;    ///< a line "log" per line logged
  };

  Transcript httpQuery(const std::string& url, Poco::JSON::Object::Ptr& body)
  {
    Zuno::testing::LogRecorder log;
    Command::HttpResponse response;
    const int status = cache.queryCache(Command::RequestBase(url), response, PORT);
    std::string text;
    if (response.hasJsonContent())
    {
      std::ostringstream out;
      response.getJson()->stringify(out, 0, -1);
      text = out.str();
      body = response.getJson();
    }
    else if (response.hasTextContent())
    {
      text = response.getText();
    }
    // The service answer's time stamp is the only part that differs from run to run.
    Poco::RegularExpression("\"timestamp\":[0-9]+").subst(text, "\"timestamp\":T", Poco::RegularExpression::RE_GLOBAL);
    Transcript transcript{shortened("status " + std::to_string(status) + "\nbody " + text + "\n"), std::string()};
    for (const auto& line : log.lines())
    {
      transcript.logs += shortened("log " + line + "\n");
    }
    return transcript;
  }

  static std::string shortened(std::string text)
  {
    Poco::replaceInPlace(text, std::string("d0000000-0000-4000-8000-0000000000"), std::string("L"));
    Poco::replaceInPlace(text, std::string("e0000000-0000-4000-8000-00000000000"), std::string("R"));
    return text;
  }

  JSONDataCache::Services services;
  JSONDataCache cache{services};
};

// The recorded transcripts by URL: a line "== URL" and the lines of its transcript.
std::map<std::string, std::string> recordedAnswers()
{
  std::map<std::string, std::string> answers;
  std::ifstream file(COLLECTION_QUERY_ANSWERS_FILE);
  std::string line;
  std::string* current = nullptr;
  while (std::getline(file, line))
  {
    if (line.compare(0, 3, "== ") == 0)
    {
      current = &answers[line.substr(3)];
      continue;
    }
    if (current != nullptr)
    {
      *current += line + "\n";
    }
  }
  return answers;
}

TEST_P(CollectionQueryTest, AnswersAndLogLinesAreThoseRecorded)
{
  std::string url = GetParam().url;
  Poco::replaceInPlace(url, std::string("{LAMP7}"), lampUuid(7));
  Poco::replaceInPlace(url, std::string("{ROOM0}"), roomUuid(0));
  Poco::JSON::Object::Ptr first;
  Poco::JSON::Object::Ptr second;
  const Transcript once = httpQuery(url, first);
  const Transcript twice = httpQuery(url, second);
  std::string transcript = once.answer + once.logs;
  if (twice.answer != once.answer)
  {
    transcript += "again\n" + twice.answer + twice.logs;
  }
  else
  {
    transcript += twice.logs == once.logs ? std::string("again the same\n") : "again the same body\n" + twice.logs;
  }

  std::ostringstream name;
  PrintTo(GetParam(), &name);
  static const std::map<std::string, std::string> recorded = recordedAnswers();
  const auto expected = recorded.find(name.str());
  ASSERT_NE(recorded.end(), expected) << "no recorded answer; this one is:\n== " << name.str() << "\n" << transcript;
  EXPECT_EQ(expected->second, transcript) << name.str();

  // A subscription's fetch carries the data and paging of the (second) HTTP answer; the root
  // is not served to subscriptions.
  Command::WebSocketResponseObject fetched;
  const int status = cache.queryCache(Command::RequestBase(url), fetched, PORT);
  if (second.isNull() || !second->has("data") || url.compare(0, 2, "/?") == 0)
  {
    return;
  }
  EXPECT_EQ(200, status) << url;
  const Var data = fetched.getDataAsJsonArray().isNull() ? Var(fetched.getDataAsJsonObject())
                                                         : Var(fetched.getDataAsJsonArray());
  EXPECT_EQ(jsonText(second->get("data")), jsonText(data)) << url;
  EXPECT_EQ(second->has("paging") ? jsonText(second->get("paging")) : std::string(),
            fetched.getPaging().isNull() ? std::string() : jsonText(fetched.getPaging()))
    << url;
}

std::vector<QueryCase> queryCases()
{
  const std::vector<std::string> urls{
    // The default page, windows of every sign and kind, and a window past either end.
    "/home/lamps", "/home/lamps?$limit=5&$fields=name", "/home/lamps?$offset=3&$limit=4&$fields=level",
    "/home/lamps?$offset=-1&$limit=-10&$fields=name", "/home/lamps?$offset=-5&$fields=serial",
    "/home/lamps?$offset=25&$limit=10&$fields=on", "/home/lamps?$offset=27", "/home/lamps?$offset=-28&$limit=3",
    "/home/lamps?$offset=-27&$limit=2&$fields=name", "/home/lamps?$limit=0", "/home/lamps?$limit=-3&$fields=name",
    "/home/lamps?$offset=4&$limit=-3&$fields=name", "/home/lamps?$offset={LAMP7}&$limit=3&$fields=name",
    "/home/lamps?$offset=e0000000-0000-4000-8000-000000000009&$limit=2&$fields=name",
    "/home/lamps?$offset=2&$limit=500&$fields=level", "/home/lamps?$limit=abc", "/home/lamps?$offset=x&$limit=2",
    // Sorting: ties keep the database order; missing members, numbers of every kind, texts,
    // booleans, arrays and references.
    "/home/lamps?$sortby=level&$fields=level", "/home/lamps?$sortby=-level,name&$limit=30&$fields=level",
    "/home/lamps?$sortby=watts&$limit=30&$fields=watts", "/home/lamps?$sortby=-watts,-serial&$fields=serial",
    "/home/lamps?$sortby=name&$limit=30&$fields=id", "/home/lamps?$sortby=-on,serial&$fields=on",
    "/home/lamps?$sortby=tags&$limit=30&$fields=tags", "/home/lamps?$sortby=-room&$limit=30&$fields=room",
    "/home/lamps?$sortby=near&$limit=30&$fields=near", "/home/lamps?$sortby=nothing&$limit=3&$fields=name",
    "/home/lamps?$sortby=level&$offset={LAMP7}&$limit=4&$fields=level",
    "/home/lamps?$sortby=-level&$offset=-2&$limit=-4&$fields=level", "/home/lamps?$sortby=-id&$limit=3",
    "/home/lamps?$sortby=uri&$offset=-1", "/home/lamps?$sortby=level&$limit=0",
    "/home/lamps?$sortby=room&$expand=1&$limit=3&$fields=room", "/home/lamps?$sortby=-name&$expand=near&$limit=2",
    // Searches: free text with wildcards, several of them, attributes with alternatives.
    "/home/lamps?$q=lamp%201%25&$fields=name", "/home/lamps?$q=t1&$fields=tags", "/home/lamps?$q=%25&$limit=2",
    "/home/lamps?$q=t1&$q=g2&$fields=tags", "/home/lamps?$q=kitchen", "/home/lamps?$q=true&$limit=3&$fields=on",
    "/home/lamps?$q=2.5&$fields=watts", "/home/lamps?level=3", "/home/lamps?level=3,4&$sortby=-name&$fields=name",
    "/home/lamps?tags=t%25&on=true&$fields=tags,on", "/home/lamps?room={ROOM0}&$fields=room",
    "/home/lamps?watts=7.5&$fields=watts", "/home/lamps?serial=1000,1001,1002&$fields=serial",
    "/home/lamps?level=9", "/home/lamps?size=1", "/home/lamps?$q=",
    "/home/lamps?$q=t1&$offset={LAMP7}&$limit=2&$fields=name", "/home/lamps?on=false&$sortby=-watts&$offset=-2",
    // Field selection and expansion.
    "/home/lamps?$fields=tags($offset:1,$limit:1)&$limit=4", "/home/lamps?$fields=nothing&$limit=2",
    "/home/lamps?$fields=room,near&$expand=1&$limit=6", "/home/lamps?$expand=2&$limit=3",
    "/home/lamps?$expand=room&$limit=6&$fields=room,near", "/home/lamps?$expand=near&$limit=6&$fields=near",
    "/home/lamps?$fields=(", "/home/lamps?$expand=9",
    // Everything at once, as the benchmark asks.
    "/home/lamps?$q=lamp%20%25&$sortby=-level,name&$offset=10&$limit=20&$expand=1",
    "/home/lamps?$q=lamp%201%25&tags=t1,t2&$sortby=-level&$limit=20&$expand=1",
    // Elements, other collections, the service, the root and broken data.
    "/home/lamps/{LAMP7}", "/home/lamps/{LAMP7}?$fields=near,level&$expand=1&$sortby=level&$limit=1",
    "/home/rooms", "/home/rooms?$sortby=-floor,name", "/home?$sortby=-name&$limit=1", "/?$fields=name",
    "/home/broken", "/home/broken?$limit=1", "/home/broken/f0000000-0000-4000-8000-000000000001",
    "/home/empty"};
  std::vector<QueryCase> cases;
  for (const auto& url : urls)
  {
    cases.push_back(QueryCase{url, false});
  }
  // The first query after the deletion prunes the dangling references; the second finds none.
  for (const std::string url :
       {"/home/lamps", "/home/lamps?$sortby=-room&$limit=30&$fields=room,near", "/home/lamps?$q=%25&$limit=4&$fields=near",
        "/home/lamps?$expand=1&$fields=near,room&$limit=8", "/home/lamps/{LAMP7}?$fields=near,room"})
  {
    cases.push_back(QueryCase{url, true});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Criteria, CollectionQueryTest, ::testing::ValuesIn(queryCases()));

}  // namespace
}  // namespace JSONDataCache
}  // namespace Zuno
