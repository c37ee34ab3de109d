/*
 * Tests JSONDataCache::queryCache and selectXObjectsByRequest against an in-memory service map.
 * The fixture builds three services through the testing helpers, inserts a few objects and clears
 * the log. Its get helper runs an HTTP request on a port and returns the status, content type and
 * compact body; selected returns the UUIDs a search picks, in order. The parameterised test maps
 * each kind of URL to its answer. The other tests cover the service list, a service's answer,
 * paging, sorting, field cuts and expansion, logging, subscriptions through
 * WebSocketResponseObject, and the rules by which search values match.
 */
#include <sstream>
#include <string>
#include <vector>

#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>
#include <Poco/String.h>
#include <gtest/gtest.h>

#include "Command/HttpResponse.h"
#include "Command/RequestBase.h"
#include "Command/WebSocketResponseObject.h"
#include "JSONDataCache/JSONDataCache.h"
#include "JSONDataCache/DBData/Element.h"
#include "JSONDataCache/DBData/Endpoint.h"
#include "JSONDataCache/DBData/Resource.h"
#include "JSONDataCache/DBData/Service.h"
#include "JSONDataCache/DBData/XObject.h"
#include "Logging/testing/LogRecorder.h"
#include "ServiceDBLib/testing/StoredValues.h"
#include "ServiceDBLib/testing/TestSchema.h"

namespace Zuno {
namespace JSONDataCache {
namespace {

using namespace DBData;
// Zuno::Service is a namespace as well.
using DBData::Service;
using Poco::Dynamic::Var;
using Zuno::testing::addResource;

// Shared by home and barn, so a list on this port holds both of them but not attic.
constexpr std::uint16_t PORT = 8080;
const std::string HOME_UUID = "a0000000-0000-4000-8000-000000000001";
const std::string ROOMS_UUID = "a0000000-0000-4000-8000-000000000002";
const std::string LAMP_UUID = "b0000000-0000-4000-8000-000000000001";
const std::string ROOM_UUID = "b0000000-0000-4000-8000-000000000002";
const std::string BOX_UUID = "b0000000-0000-4000-8000-000000000003";
// No object ever gets this UUID, so it always names something that does not exist.
const std::string UNKNOWN_UUID = "4f1c7c0e-2b7a-4f5e-9a3c-0d2b6f1e8a11";

struct Answer
{
  int status;
  std::string contentType;
  std::string body;  ///< compact JSON or the text body
};

// The service "home" (port 8080) with the readable resources "rooms" (floor) and "lamps"
// (level, tags, room: a reference to a room), "safe", whose rule only names an attribute and
// so lets no client read, and "empty", whose element type has no attributes at all; besides it
// the services "attic" (port 8081) and "barn" (port 8080) without resources.
class DatabaseQueryTest : public ::testing::Test
{
protected:
  DatabaseQueryTest()
  {
    Poco::SharedPtr<Service> home = Zuno::testing::makeService("home", PORT);
    home->setId(UUID(HOME_UUID));
    home->setSpec(R"({"service":"spec"})");
    services["home"] = home;
    // The single rule given to rooms, lamps and empty; it makes a resource readable.
    const std::vector<Endpoint> reading{Zuno::testing::globalRule(true, false, false)};
    auto rooms = addResource(*home, "rooms", "room", 1, {{"floor", Integer, false}});
    rooms->setId(UUID(ROOMS_UUID));
    rooms->setSpec(R"({"resource":"spec"})");
    Zuno::testing::setRules(*rooms, reading);
    auto lamps = addResource(*home, "lamps", "lamp", 2,
                             {{"level", Integer, false}, {"tags", String, true}, {"room", ObjectRef, false}});
    Zuno::testing::setRules(*lamps, reading);
    // A rule that lets clients read one attribute does not let them read the elements.
    auto safe = addResource(*home, "safe", "box", 3, {});
    Endpoint attributeReading = Zuno::testing::attributeRule(*safe, "name", false, false);
    attributeReading.setGet(true);
    Zuno::testing::setRules(*safe, {attributeReading});
    // An element type without attributes: its objects hold no values.
    Poco::SharedPtr<Resource> empty(new Resource(*home));
    empty->setName("empty");
    Poco::SharedPtr<Element> nothing(new Element(*empty));
    nothing->setDBID(4);
    empty->setElement(nothing);
    home->addResource(empty);
    Zuno::testing::setRules(*empty, reading);
    services["attic"] = Zuno::testing::makeService("attic", 8081);
    services["barn"] = Zuno::testing::makeService("barn", PORT);

    insert("rooms", ROOM_UUID, "kitchen");
    writeValue(ROOM_UUID, "floor", Var(1));
    insert("lamps", LAMP_UUID, "lamp 1");
    writeValue(LAMP_UUID, "level", Var(3));
    // References are stored as a URI string of the target object.
    writeValue(LAMP_UUID, "room", Var("/home/rooms/" + ROOM_UUID));
    insert("safe", BOX_UUID, "box");
    // The setup's own log lines are cleared, so each test sees only what its own calls logged.
    log.clear();
  }

  // The UUID is taken by value because insertXObject fills in an empty string with a generated
  // one, as the paging test relies on.
  void insert(const std::string& resource, std::string uuid, const std::string& name)
  {
    ASSERT_TRUE(cache.insertXObject("home", resource, uuid));
    writeValue(uuid, "name", Var(name));
  }

  void writeValue(const std::string& uuid, const std::string& name, const Var& value)
  {
    ASSERT_TRUE(Zuno::testing::writeStoredValue(cache, uuid, name, value));
  }

  // The port decides which services are visible; the id and spec keywords still answer on an
  // unrelated port.
  Answer get(const std::string& url, std::uint16_t port = PORT)
  {
    Command::HttpResponse response;
    const int status = cache.queryCache(Command::RequestBase(url), response, port);
    std::string body;
    // The body stays empty when the response holds neither JSON nor text, as in the 403 and 404
    // answers.
    if (response.hasJsonContent())
    {
      std::ostringstream out;
      Poco::JSON::Stringifier::condense(response.getJson(), out);
      body = out.str();
    }
    else if (response.hasTextContent())
    {
      body = response.getText();
    }
    return Answer{status, response.contentType, body};
  }

  // The UUIDs of the objects a search selects, in order.
  std::vector<std::string> selected(const std::string& url)
  {
    JSONDataCache::XObjects objects;
    // Uses EXPECT instead of ASSERT because this helper returns a value.
    EXPECT_TRUE(cache.selectXObjectsByRequest(Command::RequestBase(url), objects)) << url;
    std::vector<std::string> uuids;
    for (const auto& object : objects)
    {
      uuids.push_back(object->getUUID());
    }
    return uuids;
  }

  Zuno::testing::LogRecorder log;
  JSONDataCache::Services services;
  // Declared after services and log, so both exist before the cache is built from services.
  JSONDataCache cache{services};
};

struct KindCase
{
  std::string url;  ///< "{LAMP}", "{ROOM}" and "{BOX}" stand for the objects' UUIDs
  std::uint16_t port;
  int status;
  std::string contentType;
  std::string bodyPart;  ///< found in the body; "{ENGINE}" is the engine's UUID
};

// Combines the fixture with a parameter, so every row runs against a freshly built cache.
class UrlKindTest : public DatabaseQueryTest, public ::testing::WithParamInterface<KindCase>
{
};

TEST_P(UrlKindTest, EachKindOfUrlIsAnsweredByWhatItNames)
{
  // Replaces the placeholders in both the URL and the expected part; the engine UUID needs the
  // cache, hence the captured this.
  const auto resolved = [this](std::string text) {
    Poco::replaceInPlace(text, std::string("{LAMP}"), LAMP_UUID);
    Poco::replaceInPlace(text, std::string("{ROOM}"), ROOM_UUID);
    Poco::replaceInPlace(text, std::string("{BOX}"), BOX_UUID);
    Poco::replaceInPlace(text, std::string("{ENGINE}"), cache.getUUID().toString());
    return text;
  };
  const Answer answer = get(resolved(GetParam().url), GetParam().port);
  EXPECT_EQ(GetParam().status, answer.status) << GetParam().url;
  EXPECT_EQ(GetParam().contentType, answer.contentType) << GetParam().url;
  // Finding an empty string always succeeds, so rows with an empty body part check only the status
  // and content type.
  EXPECT_NE(std::string::npos, answer.body.find(resolved(GetParam().bodyPart))) << GetParam().url << ": " << answer.body;
}

const std::string JSON = "application/json; charset=utf-8";

// A query on a keyword and an empty $sortby are both refused with 404, as is a room's UUID under
// lamps. safe gets 403 because its only rule names one attribute.
INSTANTIATE_TEST_SUITE_P(
  Urls, UrlKindTest,
  ::testing::Values(
    KindCase{"/", PORT, 200, JSON, R"("name":"home")"}, KindCase{"/", 8081, 200, JSON, R"("name":"attic")"},
    KindCase{"/api/v1/id", 9, 200, "text/plain", "{ENGINE}"}, KindCase{"/home/id", 9, 200, "text/plain", HOME_UUID},
    KindCase{"/home/$spec", 9, 200, JSON, R"({"service":"spec"})"},
    KindCase{"/home/rooms/id", 9, 200, "text/plain", ROOMS_UUID},
    KindCase{"/home/rooms/spec", 9, 200, JSON, R"({"resource":"spec"})"},
    KindCase{"/api/v1/home", PORT, 200, JSON, R"("service":{)"},
    KindCase{"/home/lamps", PORT, 200, JSON, R"("name":"lamp 1")"},
    KindCase{"/home/lamps/{LAMP}", PORT, 200, JSON, R"("data":{"id":")" + LAMP_UUID},
    // Wrong port, unknown targets and rejected URLs.
    KindCase{"/home", 8081, 404, "", ""}, KindCase{"/home/lamps/{LAMP}", 8081, 404, "", ""},
    KindCase{"/nowhere", PORT, 404, "", ""}, KindCase{"/home/nowhere", PORT, 404, "", ""},
    KindCase{"/home/nowhere/{LAMP}", PORT, 404, "", ""}, KindCase{"/home/lamps/" + UNKNOWN_UUID, PORT, 404, "", ""},
    KindCase{"/home/lamps/{ROOM}", PORT, 404, "", ""}, KindCase{"/home/lamps/notauuid", PORT, 404, "", ""},
    KindCase{"/home/id?x=1", PORT, 404, "", ""}, KindCase{"/home/lamps?$sortby=", PORT, 404, "", ""},
    // Reading needs a global rule of the resource, or of the element type for an element.
    KindCase{"/home/safe", PORT, 403, "", ""}, KindCase{"/home/safe/{BOX}", PORT, 403, "", ""}));

TEST_F(DatabaseQueryTest, TheServiceListHoldsTheServicesOfThePortFilteredByTheQuery)
{
  // $fields=name keeps only the reserved id, name and uri; barn and home appear in name order.
  EXPECT_EQ(R"({"data":[{"id":")" + services["barn"]->getUUID() + R"(","name":"barn","uri":"/barn/"},{"id":")" +
              HOME_UUID + R"(","name":"home","uri":"/home/"}],"status":"ok"})",
            get("/?$fields=name").body);
  // With port 0 the list also contains attic, which is on port 8081.
  EXPECT_NE(std::string::npos, get("/", 0).body.find("attic"));
  EXPECT_EQ(R"({"data":[],"status":"ok"})", get("/?$q=none").body);
}

TEST_F(DatabaseQueryTest, AServiceAnswerListsItsResourcesAndDescribesTheServiceUnlessThePathEndsWithASlash)
{
  // $q filters the listed resources as well, here down to rooms.
  const Answer withService = get("/home?$q=rooms&$fields=name");
  EXPECT_NE(std::string::npos,
            withService.body.find(R"("data":[{"id":")" + ROOMS_UUID + R"(","name":"rooms","uri":"/home/rooms/"}])"))
    << withService.body;
  EXPECT_NE(std::string::npos, withService.body.find(R"("service":{"description":"","id":")" + HOME_UUID));
  EXPECT_NE(std::string::npos, withService.body.find(R"("status":"ok","timestamp":)"));
  // A trailing slash drops the "service" description from the answer.
  EXPECT_EQ(std::string::npos, get("/home/").body.find(R"("service")"));
}

TEST_F(DatabaseQueryTest, ACollectionIsSearchedSortedPagedCutAndExpanded)
{
  // Lamps 2 to 30 get generated UUIDs and the level i % 7; all of them point to the kitchen.
  for (int i = 2; i <= 30; ++i)
  {
    std::string uuid;
    ASSERT_TRUE(cache.insertXObject("home", "lamps", uuid));
    writeValue(uuid, "name", Var("lamp " + std::to_string(i)));
    writeValue(uuid, "level", Var(i % 7));
    writeValue(uuid, "room", Var("/home/rooms/" + ROOM_UUID));
  }
  // "lamp 1%" finds lamps 1 and 10 to 19; sorted by level descending, then the first three.
  const Answer page = get("/home/lamps?$q=lamp%201%25&$sortby=-level,name&$limit=3&$fields=level,room&$expand=1");
  ASSERT_EQ(200, page.status);
  Poco::JSON::Object::Ptr body = Poco::JSON::Parser().parse(page.body).extract<Poco::JSON::Object::Ptr>();
  Poco::JSON::Array::Ptr data = body->getArray("data");
  ASSERT_EQ(3u, data->size());
  const std::vector<std::pair<std::string, int>> expected{{"lamp 13", 6}, {"lamp 12", 5}, {"lamp 19", 5}};
  for (unsigned i = 0; i < 3; ++i)
  {
    Poco::JSON::Object::Ptr lamp = data->getObject(i);
    EXPECT_EQ(expected[i].first, lamp->getValue<std::string>("name"));
    EXPECT_EQ(expected[i].second, lamp->getValue<int>("level"));
    EXPECT_FALSE(lamp->has("tags"));
    EXPECT_EQ(1, lamp->getObject("room")->getValue<int>("floor"));  // expanded one level
  }
  Poco::JSON::Object::Ptr paging = body->getObject("paging");
  ASSERT_FALSE(paging.isNull());
  // total counts every match, not just the three on the page.
  EXPECT_EQ(11, paging->getValue<int>("total"));
  // The next link puts $limit and the advanced $offset first, then the other parameters in their
  // original order.
  EXPECT_EQ("/home/lamps?$limit=3&$offset=3&$q=lamp%201%25&$sortby=-level,name&$fields=level,room&$expand=1",
            paging->getValue<std::string>("next"));

  // Without expansion the referenced room shows only its reserved members.
  const Answer flat = get("/home/lamps/" + LAMP_UUID);
  EXPECT_NE(std::string::npos, flat.body.find(R"("room":{"id":")" + ROOM_UUID + R"(","name":"kitchen","uri":"/home/rooms/)"))
    << flat.body;
  EXPECT_EQ(std::string::npos, flat.body.find("floor"));
  // $expand also accepts an attribute name instead of a depth.
  EXPECT_NE(std::string::npos, get("/home/lamps/" + LAMP_UUID + "?$expand=room").body.find(R"("floor":1)"));
}

TEST_F(DatabaseQueryTest, AnEmptyCollectionIsAnsweredWithoutPaging)
{
  // Deleting the only room leaves the collection empty.
  ASSERT_TRUE(cache.deleteXObject(ROOM_UUID));
  log.clear();
  EXPECT_EQ(R"({"data":[],"status":"ok"})", get("/home/rooms").body);
  EXPECT_TRUE(log.contains("Info: Selection of Elements for Resource \"/home/rooms/\" returned 0 results."));
}

TEST_F(DatabaseQueryTest, MissingTargetsAreLoggedAndAWrongPortIsNot)
{
  get("/home/lamps", 8081);
  EXPECT_TRUE(log.lines().empty());
  get("/nowhere");
  EXPECT_TRUE(log.contains("Warning: Selection of Service \"/nowhere\" failed."));
  get("/home/nowhere");
  EXPECT_TRUE(log.contains("Warning: Selection of Resource \"/home/nowhere/\" failed."));
  get("/home/lamps/" + UNKNOWN_UUID);
  EXPECT_TRUE(log.contains("Warning: Selection of Element \"/home/lamps/" + UNKNOWN_UUID + "/\" failed."));
  get("/home/safe");
  // Access denied by the rules is logged as a warning, like the missing targets above.
  EXPECT_TRUE(log.contains("Warning: queryCache access denied by endpoints"));
}

TEST_F(DatabaseQueryTest, AnObjectThatCannotBeWrittenIsAnInternalError)
{
  std::string uuid;
  ASSERT_TRUE(cache.insertXObject("home", "empty", uuid));
  // The object has no values and so cannot be written; queryCache answers 500 and logs the error.
  EXPECT_EQ(500, get("/home/empty/" + uuid).status);
  EXPECT_TRUE(log.contains("Error: Failed to transform Element query to Response: Exception"));
}

TEST_F(DatabaseQueryTest, SubscriptionsFetchResourcesAndElementsButNoKeywordsAndNoRoot)
{
  // The same queryCache, called with a WebSocketResponseObject; the status is cast to int for
  // comparison.
  const auto fetch = [this](const std::string& url, Command::WebSocketResponseObject& reply, std::uint16_t port = PORT) {
    return static_cast<int>(cache.queryCache(Command::RequestBase(url), reply, port));
  };
  Command::WebSocketResponseObject element;
  // For an element the data is a single JSON object, already cut down to $fields.
  ASSERT_EQ(200, fetch("/home/lamps/" + LAMP_UUID + "?$fields=level", element));
  ASSERT_FALSE(element.getDataAsJsonObject().isNull());
  EXPECT_EQ(3, element.getDataAsJsonObject()->getValue<int>("level"));
  EXPECT_FALSE(element.getDataAsJsonObject()->has("room"));

  Command::WebSocketResponseObject page;
  // For a collection the data is an array, and paging is included.
  ASSERT_EQ(200, fetch("/home/lamps?$limit=1", page));
  ASSERT_FALSE(page.getDataAsJsonArray().isNull());
  EXPECT_EQ(1u, page.getDataAsJsonArray()->size());
  EXPECT_FALSE(page.getPaging().isNull());

  Command::WebSocketResponseObject refused;
  // Text of the untouched reply, used to show that the refused calls below leave it as it was.
  const std::string untouched = refused.toJsonString();
  // Keywords are refused with 500 and a warning, unlike a plain request for spec.
  EXPECT_EQ(500, fetch("/home/spec", refused));
  EXPECT_TRUE(log.contains("Warning: Subscriptions to reserved keywords not allowed. (5)"));
  // The root is not served to subscriptions and gets 404.
  EXPECT_EQ(404, fetch("/", refused));
  EXPECT_TRUE(log.contains("Error: Not implemented yet"));
  // The access rules and the port hold for subscriptions as for requests.
  EXPECT_EQ(403, fetch("/home/safe", refused));
  EXPECT_EQ(403, fetch("/home/safe/" + BOX_UUID, refused));
  EXPECT_EQ(404, fetch("/home/lamps", refused, 8081));
  EXPECT_EQ(untouched, refused.toJsonString());
}

// Adds four lamps with levels and tags. The last one's name and tag look like regular-expression
// syntax, to show that search values are matched literally.
class DatabaseSearchTest : public DatabaseQueryTest
{
protected:
  DatabaseSearchTest()
  {
    add(RED, "red lamp", 3, {"red"});
    add(RED_BLUE, "mixed lamp", 5, {"red", "blue"});
    add(BLUE, "blue lamp", 3, {"blue"});
    add(SYNTAX, "(a+)+$", 7, {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!"});
  }

  void add(const std::string& uuid, const std::string& name, int level, const std::vector<std::string>& tags)
  {
    insert("lamps", uuid, name);
    writeValue(uuid, "level", Var(level));
    ValueVectorPtr values(new ValueVector());
    for (const auto& tag : tags)
    {
      values->push_back(Var(tag));
    }
    writeValue(uuid, "tags", Var(values));
  }

  const std::string RED = "c0000000-0000-4000-8000-000000000001";
  const std::string RED_BLUE = "c0000000-0000-4000-8000-000000000002";
  const std::string BLUE = "c0000000-0000-4000-8000-000000000003";
  const std::string SYNTAX = "c0000000-0000-4000-8000-000000000004";
};

TEST_F(DatabaseSearchTest, SearchesGoThroughTheIndexesInDatabaseIdOrder)
{
  using Uuids = std::vector<std::string>;
  // $sortby has no effect here; the objects come in database id order, starting with the fixture's
  // lamp.
  EXPECT_EQ((Uuids{LAMP_UUID, RED, RED_BLUE, BLUE, SYNTAX}), selected("/home/lamps?$sortby=name"));
  // Free text: any indexed value, a comma list as alternatives, several searches all needed.
  EXPECT_EQ((Uuids{RED, RED_BLUE}), selected("/home/lamps?$q=red"));
  EXPECT_EQ((Uuids{RED, RED_BLUE, BLUE}), selected("/home/lamps?$q=red,blue"));
  // Each repeated $q must match, so only the lamp tagged both red and blue remains.
  EXPECT_EQ((Uuids{RED_BLUE}), selected("/home/lamps?$q=red&$q=blue"));
  // "%lamp" matches names ending in "lamp", which excludes "lamp 1".
  EXPECT_EQ((Uuids{RED, RED_BLUE, BLUE}), selected("/home/lamps?$q=%25lamp"));
  // Attributes: every searched attribute must match, one of its values each.
  EXPECT_EQ((Uuids{RED, BLUE}), selected("/home/lamps?level=3&tags=red,blue"));
  EXPECT_EQ((Uuids{}), selected("/home/lamps?level=4&tags=red,blue"));
  // Level 3 keeps RED and BLUE, and "red%" matches neither BLUE's name nor its tag.
  EXPECT_EQ((Uuids{RED}), selected("/home/lamps?level=3&tags=red&tags=blue&$q=red%25"));
  // An unknown attribute and an empty value each select nothing.
  EXPECT_EQ((Uuids{}), selected("/home/lamps?level=3&size=10"));
  EXPECT_EQ((Uuids{}), selected("/home/lamps?level="));
}

TEST_F(DatabaseSearchTest, SearchValuesAreLiteralTextAndAnsweredAtOnce)
{
  using Uuids = std::vector<std::string>;
  // Unbalanced or pattern-like text causes no error and matches only literally.
  EXPECT_EQ((Uuids{}), selected("/home/lamps?$q=("));
  EXPECT_EQ((Uuids{SYNTAX}), selected("/home/lamps?$q=(a%2B)%2B$"));
  // "." and "*" are not wildcards, so "a.*" matches nothing.
  EXPECT_EQ((Uuids{}), selected("/home/lamps?$q=a.*"));
  // "%" is the only wildcard: "a%!" matches the long tag of a's ending in "!".
  EXPECT_EQ((Uuids{SYNTAX}), selected("/home/lamps?tags=a%25!"));
  EXPECT_EQ(200, get("/home/lamps?$q=(").status);
  EXPECT_EQ(200, get("/home/lamps?$q=(a%2B)%2B$").status);

  // Around wildcards as well, and a list of them as one value each, repeats and runs included.
  EXPECT_EQ((Uuids{SYNTAX}), selected("/home/lamps?$q=%25%2B)%25"));
  EXPECT_EQ((Uuids{}), selected("/home/lamps?$q=%25a.%25"));
  // Each comma-separated item is its own alternative: "%!" matches the long tag, "r%p" matches
  // "red lamp", and "% lamp" matches the three named lamps.
  EXPECT_EQ((Uuids{RED, RED_BLUE, BLUE, SYNTAX}),
            selected("/home/lamps?$q=%25%25%20lamp,%25%2525%20lamp,%25!,r%25p,%25%20lamp"));
}

TEST_F(DatabaseSearchTest, OnlyResourceUrlsAreSearched)
{
  JSONDataCache::XObjects out(1);
  // A URL naming an element is refused with an error.
  EXPECT_FALSE(cache.selectXObjectsByRequest(Command::RequestBase("/home/lamps/" + RED), out));
  EXPECT_TRUE(log.contains("Error: selectXObjects by Request supports only selection on resource level"));
  EXPECT_FALSE(cache.selectXObjectsByRequest(Command::RequestBase("/home/nowhere?$q=x"), out));
  EXPECT_TRUE(log.contains("Error: selectXObjects by Request: element info for resource home/nowhere/ not found"));
  // Failed calls leave the output vector as it was, still holding its one entry.
  EXPECT_EQ(1u, out.size());
}

}  // namespace
}  // namespace JSONDataCache
}  // namespace Zuno
