/*
 * Tests MappingServiceJSONDataCache against the fixture's "svc"/"things" database and its scripted
 * data handler. The tests cover client writes in each processing context, conversion of extracted
 * values for the handler, writing values into the store, selection, insertion with removal on
 * failure, and endpoint lookups. Most tests write through the write helper, which reloads the
 * object by UUID and passes a parsed JSON body to processJSONValues. They then compare the
 * handler's trace, the values read back through the fixture's stored, and the recorded log lines.
 * The last test sends GET requests through ClientWriteTest and checks their status codes.
 */
#include "Mapping/MappingServiceJSONDataCache.h"

#include <string>
#include <vector>

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "JSONDataCache/DBData/Endpoint.h"
#include "ClientWriteTest.h"
#include "MappingTestFixture.h"

namespace Zuno {
namespace Mapping {
namespace {

using DataLayer::JSONProcessingContext;
using DataLayer::JSONProcessingData;
using DBData::XObject;
using testing::ScriptedDataHandler;

// Every test starts with two stored objects: uuid, the object that gets written to, and target,
// the object a reference points at.
class MappingServiceJSONDataCacheTest : public testing::MappingTestFixture
{
protected:
  // Members are initialised in declaration order, so uuid is inserted before target. Both use the
  // base fixture's cache, which already exists by then.
  MappingServiceJSONDataCacheTest() : uuid(insert()), target(insert()) {}

  // The object is selected again on each call, so every write starts from the stored state. EXPECT
  // rather than ASSERT lets a failed select still reach processJSONValues with an empty object.
  OperationResult::Enum write(JSONProcessingContext::Enum context, const std::string& body)
  {
    XObject object;
    EXPECT_TRUE(cache.selectXObjectByUUID("svc", "things", uuid, object, 0, false));
    return cache.processJSONValues(context, "svc", "things", object, json(body).get());
  }

  // For example, "\"speed\": 2" becomes {"ref": "/svc/things/<target>", "speed": 2}, with the
  // reference given as the target's location path.
  std::string withReference(const std::string& values) const
  {
    return R"({"ref": "/svc/things/)" + target + R"(", )" + values + "}";
  }

  const std::string uuid;
  const std::string target;
};

TEST_F(MappingServiceJSONDataCacheTest, AnUpdateTheHandlerAcceptsStoresOnlyThePostedReferences)
{
  store(uuid, R"({"speed": 1})");
  EXPECT_EQ(OperationResult::ObjectUpdated,
            write(JSONProcessingContext::InputUserToMapper, withReference(R"("speed": 2)")));
  // The handler receives the reference expanded into id, an empty name and uri, followed by the
  // posted speed, all in one update.
  EXPECT_EQ((std::vector<std::string>{"update svc/things/" + uuid + " ref={\"id\":\"" + target +
                                      "\",\"name\":\"\",\"uri\":\"/svc/things/" + target + "\"},speed=2"}),
            handler.trace());
  // The handler saw speed 2 and accepted it, yet only the reference reached the store, so speed
  // keeps the 1 written by the application.
  EXPECT_EQ("1", stored(uuid, "speed"));
  EXPECT_EQ(target, stored(uuid, "ref"));
}

TEST_F(MappingServiceJSONDataCacheTest, AnUpdateTheHandlerRefusesOrTakesOverStoresNothing)
{
  // The three answers are used up one per update, in order, so each of the next three writes gets
  // a different result.
  handler.answerNext(ScriptedDataHandler::Update, {OperationResult::ErrorOnUpdate, OperationResult::ObjectProcessed,
                                                   OperationResult::ServiceErrorOnUpdate});
  EXPECT_EQ(OperationResult::ErrorOnUpdate,
            write(JSONProcessingContext::InputUserToMapper, withReference("\"speed\": 2")));
  // Only the plain ErrorOnUpdate answer is checked for the IPC warning.
  EXPECT_TRUE(log.contains("Warning: Update svc.things." + uuid + " via IPC failed."));
  EXPECT_EQ(OperationResult::ObjectProcessed,
            write(JSONProcessingContext::InputUserToMapper, withReference("\"speed\": 2")));
  EXPECT_EQ(OperationResult::ServiceErrorOnUpdate,
            write(JSONProcessingContext::InputUserToMapper, withReference("\"speed\": 2")));
  // None of the three answers stores anything. Speed was never stored in this test, so both fields
  // read back as empty.
  EXPECT_EQ("", stored(uuid, "ref"));
  EXPECT_EQ("", stored(uuid, "speed"));
}

TEST_F(MappingServiceJSONDataCacheTest, ACreationIsStoredBeforeTheHandlerDecidesOnIt)
{
  std::string seen;
  // The callback reads the store while the handler is being asked, so seen shows what was written
  // before the decision.
  handler.inspect = [&](const Data::XObjectBase& object) { seen = stored(object.getId().toString(), "speed"); };
  // Both answers apply to creations, so the second InputUserToDB write also goes through the
  // create path.
  handler.answerNext(ScriptedDataHandler::Create,
                     {OperationResult::ObjectProcessed, OperationResult::ServiceErrorOnUpdate});
  EXPECT_EQ(OperationResult::ObjectProcessed, write(JSONProcessingContext::InputUserToDB, R"({"speed": 3})"));
  // seen is "3" even though the handler answered only ObjectProcessed, which shows the value was
  // stored before the handler ran.
  EXPECT_EQ("3", seen);
  EXPECT_EQ((std::vector<std::string>{"create svc/things/" + uuid + " speed=3"}), handler.trace());
  EXPECT_EQ(OperationResult::ServiceErrorOnUpdate, write(JSONProcessingContext::InputUserToDB, R"({"speed": 4})"));
  EXPECT_TRUE(log.contains("Warning: Update svc.things." + uuid + " via IPC failed."));
}

TEST_F(MappingServiceJSONDataCacheTest, TheMapperCacheOnlySeesTheProspectiveValues)
{
  // In the mapper-cache context the handler gets every posted value, array included, as a mapper
  // call, and the store is left as it was.
  EXPECT_EQ(OperationResult::ObjectProcessed,
            write(JSONProcessingContext::InputUserToMapperCache, R"({"speed": 5, "tags": ["a"]})"));
  EXPECT_EQ((std::vector<std::string>{"mapper svc/things/" + uuid + " speed=5,tags=[\"a\"]"}), handler.trace());
  EXPECT_EQ("", stored(uuid, "speed"));
}

TEST_F(MappingServiceJSONDataCacheTest, WithoutDataHandlerClientWritesAreRefused)
{
  // A cache built without a handler logs the Fatal line at construction, yet it still inserts
  // through the JSONDataCache base.
  MappingServiceJSONDataCache alone(services, nullptr);
  EXPECT_TRUE(log.contains("Fatal: DataHandler is missing"));
  std::string own;
  ASSERT_TRUE(alone.JSONDataCache::insertXObject("svc", "things", own));
  for (const auto context : {JSONProcessingContext::InputUserToMapper, JSONProcessingContext::InputUserToDB,
                             JSONProcessingContext::InputUserToMapperCache})
  {
    XObject object;
    ASSERT_TRUE(alone.selectXObjectByUUID("svc", "things", own, object, 0, false));
    EXPECT_EQ(OperationResult::ErrorOnUpdate,
              alone.processJSONValues(context, "svc", "things", object,
                                      json(R"({"label": ")" + std::to_string(context) + R"("})").get()));
  }
  EXPECT_EQ(3u, log.count("Warning: datahandler is NULL"));
}

TEST_F(MappingServiceJSONDataCacheTest, TheHandlerGetsTypedValuesWithoutRemovedOnes)
{
  XObject object;
  ASSERT_TRUE(cache.selectXObjectByUUID("svc", "things", uuid, object, 0, false));
  JSONProcessingData data;
  const auto body = json("{}");
  data.jsonObject = body.get();
  // Without an extraction map the converted data has null attributes. The dbId 7 is passed
  // straight through.
  EXPECT_TRUE(cache.convertProcessingData(data, 7).attributes.isNull());

  data.extractionMap = new DataLayer::JSONExtractionMap_t();
  // Only speed holds a value; label stays empty and is expected to be dropped with a debug line.
  object.getValue("speed")->setValue(Poco::Dynamic::Var(Poco::Int64(8)), false);
  (*data.extractionMap)["speed"] = object.getValue("speed");
  (*data.extractionMap)["label"] = object.getValue("label");
  const ProcessingData converted = cache.convertProcessingData(data, 7);
  EXPECT_EQ(7, converted.dbId);
  EXPECT_EQ(body.get(), converted.jsonObject);
  ASSERT_EQ(1u, converted.attributes->size());
  // Each converted attribute takes the passed dbId as its owner id: 7 here.
  EXPECT_EQ(7, converted.attributes->at("speed")->getOwnerId());
  EXPECT_TRUE(log.contains(
    "Debug: MappingServiceJSONDataCache::convertProcessingData: ignore empty attribute value label"));

  // The text "fast" in the Integer attribute speed makes the conversion throw DataException. A
  // null map entry added after it makes the conversion throw NullPointerException instead.
  object.getValue("speed")->setValue(Poco::Dynamic::Var(std::string("fast")), false);
  EXPECT_THROW(cache.convertProcessingData(data, 7), Poco::DataException);
  (*data.extractionMap)["broken"] = nullptr;
  EXPECT_THROW(cache.convertProcessingData(data, 7), Poco::NullPointerException);
}

TEST_F(MappingServiceJSONDataCacheTest, WritingValuesStopsAtTheFirstOneTheStoreRefuses)
{
  // A null map and an empty map both count as nothing to write.
  EXPECT_EQ(OperationResult::ObjectUnchanged, cache.writeValuesToDB("svc", "things", uuid, nullptr));
  EXPECT_EQ(OperationResult::ObjectUnchanged,
            cache.writeValuesToDB("svc", "things", uuid, new DataLayer::JSONExtractionMap_t()));

  XObject object;
  ASSERT_TRUE(cache.selectXObjectByUUID("svc", "things", uuid, object, 0, false));
  Poco::SharedPtr<DataLayer::JSONExtractionMap_t> values(new DataLayer::JSONExtractionMap_t());
  object.getValue("label")->setValue(Poco::Dynamic::Var(std::string("a")), false);
  object.getValue("speed")->setValue(Poco::Dynamic::Var(std::string("fast")), false);
  object.getValue("tags")->setValue(Poco::Dynamic::Var(std::string("no array")), false);
  (*values)["label"] = object.getValue("label");
  (*values)["speed"] = object.getValue("speed");
  (*values)["tags"] = object.getValue("tags");
  // The expected results show label stored, speed refused, and tags not attempted. The write stops
  // at the first value the store refuses, and only the speed error is logged.
  EXPECT_EQ(OperationResult::ErrorOnUpdate, cache.writeValuesToDB("svc", "things", uuid, values));
  EXPECT_TRUE(log.contains("Error: User update of attribute value svc.things." + uuid + ".speed failed."));
  EXPECT_EQ("a", stored(uuid, "label"));
  EXPECT_FALSE(log.contains("Error: User update of array attribute value svc.things." + uuid + ".tags failed."));

  // With speed removed, the same call gets as far as tags, whose non-array value fails with the
  // array error.
  values->erase("speed");
  EXPECT_EQ(OperationResult::ErrorOnUpdate, cache.writeValuesToDB("svc", "things", uuid, values));
  EXPECT_TRUE(log.contains("Error: User update of array attribute value svc.things." + uuid + ".tags failed."));
}

TEST_F(MappingServiceJSONDataCacheTest, ObjectsAreSelectedAllOrByTheirValues)
{
  store(uuid, R"({"speed": 1})");
  store(target, R"({"speed": 2})");
  JSONDataCache::JSONDataCache::XObjects all;
  ASSERT_TRUE(cache.getXObjectsWithAttributesOfValues("svc", "things", all));
  EXPECT_EQ(2u, all.size());
  JSONDataCache::JSONDataCache::XObjects some;
  // Without a filter both stored objects come back. Filtering on speed 2 leaves only target.
  ASSERT_TRUE(cache.getXObjectsWithAttributesOfValues("svc", "things", some, {{"speed", Poco::Dynamic::Var(2)}}));
  ASSERT_EQ(1u, some.size());
  EXPECT_EQ(target, some[0]->getUUID());
  EXPECT_FALSE(cache.getXObjectsWithAttributesOfValues("svc", "none", some));
  EXPECT_TRUE(log.contains("Debug: Failed to find xobjects with of given values."));

  XObject object;
  // Selecting an existing DBID yields ObjectUnchanged. DBID 99 was never inserted, so it gives
  // ErrorOnUpdate and the logged error.
  EXPECT_EQ(OperationResult::ObjectUnchanged, cache.selectXObject(all[0]->getDBID(), object));
  EXPECT_EQ(OperationResult::ErrorOnUpdate, cache.selectXObject(99, object));
  EXPECT_TRUE(log.contains("Error: select XObject failed to select element by DBID99"));
  EXPECT_EQ(OperationResult::ObjectUpdated,
            cache.selectXObjectWithConstraints("svc", "things", all[0]->getDBID(), object));
}

TEST_F(MappingServiceJSONDataCacheTest, AnInsertionTheValuesFailOnIsRemovedAgain)
{
  XObject created;
  // An IPC insertion with valid values creates the object and stores speed 5.
  EXPECT_EQ(OperationResult::ObjectCreated,
            cache.insertCacheXObjectWithJSON(JSONProcessingContext::InputIPC, "svc", "things", created,
                                             *json(R"({"speed": 5})")));
  EXPECT_EQ("5", stored(created.getUUID(), "speed"));

  XObject refused;
  // The text "fast" cannot initialise the Integer speed, so the newly created object is removed
  // again: its DBID no longer exists.
  EXPECT_EQ(OperationResult::ErrorOnUpdate,
            cache.insertCacheXObjectWithJSON(JSONProcessingContext::InputIPC, "svc", "things", refused,
                                             *json(R"({"speed": "fast"})")));
  EXPECT_TRUE(log.contains("Error: Failed to initialise newly created XObject " + refused.getUUID() +
                           ". Incomplete xObject will be removed."));
  EXPECT_FALSE(cache.existsObjectWithId(refused.getDBID()));

  XObject absent;
  EXPECT_EQ(OperationResult::ErrorOnUpdate, cache.insertXObject("svc", "none", absent));
  EXPECT_TRUE(log.contains("Error: updateAttributeValueFromXObject failed to insert element svc, none"));

  XObject named;
  // The object carries only the UUID; updateCacheXObjectWithJSON still finds and updates the
  // stored object by it.
  named.setId(DBData::UUID(uuid));
  EXPECT_EQ(OperationResult::ObjectUpdated,
            cache.updateCacheXObjectWithJSON(JSONProcessingContext::InputIPC, "svc", "things", named,
                                             json(R"({"speed": 6})")));
  EXPECT_EQ("6", stored(uuid, "speed"));
}

TEST_F(MappingServiceJSONDataCacheTest, AccessRulesAreReadFromTheResourceOrItsElementType)
{
  std::vector<DBData::Endpoint> rules;
  // Rules are found for the resource when the UUID is empty and for its element type when a UUID
  // is given. An unknown resource fails both lookups with distinct errors.
  EXPECT_TRUE(cache.queryCacheEndpoints("svc", "things", rules, ""));
  EXPECT_TRUE(cache.queryCacheEndpoints("svc", "things", rules, uuid));
  EXPECT_FALSE(cache.getResourceEndpoints("svc", "none", rules));
  EXPECT_TRUE(log.contains("Error: Resource svc/none not found"));
  EXPECT_FALSE(cache.getElementEndpoints("svc", "none", rules));
  EXPECT_TRUE(log.contains("Error: Element info for resource svc.none not found"));
  EXPECT_EQ("/svc/things/" + uuid, MappingServiceJSONDataCache::getLocation("svc", "things", uuid));
}

using MappingQueryTest = testing::ClientWriteTest;

TEST_F(MappingQueryTest, ReadingAResourceNeedsItsAccessRules)
{
  // With the fixture's rule allowing everything, the collection GET returns the single stored
  // object in data.
  store(insert(), R"({"speed": 1})");
  EXPECT_EQ(200, send("GET", "/svc/things"));
  EXPECT_EQ(1u, response.getJson()->getArray("data")->size());

  // A global rule whose first flag is false refuses the GET with 403. An empty rule list gives
  // 404, as do an unknown resource and a non-numeric $offset? No: a non-numeric $offset gives 400.
  testing::setRules(*things, {testing::globalRule(false, true, true)});
  EXPECT_EQ(403, send("GET", "/svc/things"));
  EXPECT_TRUE(log.contains("Warning: queryCache access denied by endpoints"));
  testing::setRules(*things, {});
  EXPECT_EQ(404, send("GET", "/svc/things"));
  EXPECT_EQ(404, send("GET", "/svc/nothing"));
  EXPECT_EQ(400, send("GET", "/svc/things?$offset=x"));
  EXPECT_TRUE(log.contains("Error: URL path invalid."));
  // The service root itself still answers 200 even though the resource "things" has no rules.
  EXPECT_EQ(200, send("GET", "/svc"));
}

}  // namespace
}  // namespace Mapping
}  // namespace Zuno
