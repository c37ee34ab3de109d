/*
 * Tests processJSONValues, which applies a JSON body to a working copy of an object of svc/things
 * and reports ObjectUnchanged, ObjectUpdated or ErrorOnUpdate. The context argument decides which
 * inputs are allowed: client contexts refuse nulls, raw ids and identity changes, while InputIPC
 * accepts them. Changed values are converted in the working copy and handed on once to the
 * handler, whose trace the tests read. store and stored go through the handler path to set and
 * read the stored values. Because a failed run can leave the working copy partly changed, tests
 * call select before each run to start from stored data.
 */
#include "DataLayer/JSONInputProcessor.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MappingTestFixture.h"

namespace Zuno {
namespace DataLayer {
namespace {

using DBData::XObject;
using Mapping::OperationResult;

class JSONInputProcessorTest : public testing::MappingTestFixture
{
protected:
  // Each test starts with one inserted object and a working copy of it.
  JSONInputProcessorTest() : uuid(insert()) { select(); }

  // A fresh working copy of the stored object, as the write paths take one.
  void select()
  {
    // Resets the copy first, since a run may have changed it and a blank XObject is what the
    // selection fills.
    object = XObject();
    ASSERT_TRUE(cache.selectXObjectByUUID("svc", "things", uuid, object, 0, false));
  }

  OperationResult::Enum run(JSONProcessingContext::Enum context, const std::string& body)
  {
    // The parsed JSON lives until the end of this full expression, so the raw pointer stays valid
    // for the whole call.
    return cache.processJSONValues(context, "svc", "things", object, json(body).get());
  }

  // The working copy's value as text.
  std::string held(const std::string& name) const { return text(object.getValue(name)->getValue()); }

  // Builds the handler trace line expected for one update of this object, followed by the changed
  // values.
  std::string update(const std::string& values) const { return "update svc/things/" + uuid + values; }

  const std::string uuid;
  XObject object;
};

TEST_F(JSONInputProcessorTest, ABodyOfTheStoredValuesChangesNothingAndReachesNoOne)
{
  // The body differs from the stored values only in form: "5" converts to 5, and the null inside
  // the array is dropped, so nothing changes.
  store(uuid, R"({"speed": 5, "label": "a", "tags": ["x"]})");
  select();
  EXPECT_EQ(OperationResult::ObjectUnchanged, run(JSONProcessingContext::InputUserToMapper,
                                                  R"({"speed": "5", "label": "a", "tags": ["x", null]})"));
  EXPECT_EQ(OperationResult::ObjectUnchanged, run(JSONProcessingContext::InputUserToMapper, "{}"));
  EXPECT_TRUE(handler.trace().empty());
  EXPECT_TRUE(log.contains("Trace: (0) Update attribute values failed. No changes detected."));
  EXPECT_TRUE(log.contains("Trace: processJSONValuesNo value change. Skip update of attribute value speed "
                           "(svc.things.thing)."));
}

TEST_F(JSONInputProcessorTest, ChangedValuesAreCollectedConvertedAndHandedOnOnce)
{
  store(uuid, R"({"speed": 5, "label": "a"})");
  select();
  JSONProcessingData data;
  const auto body = json(R"({"speed": "6", "label": "a", "flag": "true", "level": 2})");
  data.jsonObject = body.get();
  EXPECT_EQ(OperationResult::ObjectUpdated,
            cache.processJSONValues(JSONProcessingContext::InputUserToMapper, "svc", "things", object, data));
  // "label" equals the stored "a" and is left out. The three changed keys reach the handler once,
  // sorted, with "6" and "true" converted.
  EXPECT_EQ((std::vector<std::string>{update(" flag=true,level=2,speed=6")}), handler.trace());
  ASSERT_FALSE(data.extractionMap.isNull());
  EXPECT_EQ(3u, data.extractionMap->size());
  // The working copy holds the converted values; the store is the handler's business.
  EXPECT_EQ(6, object.getValue("speed")->getValue().extract<Poco::Int64>());
  EXPECT_EQ("5", stored(uuid, "speed"));
}

TEST_F(JSONInputProcessorTest, KeysAreTakenInByteOrderAndTheFirstFailingKeyEndsTheRun)
{
  // "Zebra" sorts before the lower-case keys: nothing after it is looked at.
  EXPECT_EQ(OperationResult::ErrorOnUpdate, run(JSONProcessingContext::InputUserToMapper,
                                                R"({"speed": 7, "label": "x", "Zebra": 1})"));
  EXPECT_TRUE(log.contains(
    "Error: processJSONValues: (0) Could not find attribute Zebra for element type svc.things.thing"));
  // The run stops at "Zebra" before any other key is applied, so the working copy is untouched.
  EXPECT_EQ("", held("label"));
  EXPECT_EQ("", held("speed"));

  // "label" comes before "speed": it stays changed in the working copy.
  EXPECT_EQ(OperationResult::ErrorOnUpdate,
            run(JSONProcessingContext::InputUserToMapper, R"({"speed": "fast", "label": "new"})"));
  EXPECT_TRUE(log.contains(
    "Error: processJSONValues: (0) Failed to update attribute speed (svc.things.thing) with invalid value"));
  EXPECT_EQ("new", held("label"));
  EXPECT_TRUE(handler.trace().empty());
}

// A null is refused in each client context, with the context's number in the log line. Only
// InputIPC clears the value.
TEST_F(JSONInputProcessorTest, NullRemovesAValueOnlyForTheApplication)
{
  store(uuid, R"({"label": "a"})");
  for (const auto context : {JSONProcessingContext::InputUserToMapper, JSONProcessingContext::InputUserToDB,
                             JSONProcessingContext::InputUserToMapperCache})
  {
    select();
    EXPECT_EQ(OperationResult::ErrorOnUpdate, run(context, R"({"label": null})")) << context;
    EXPECT_TRUE(log.contains("Error: processJSONValues: (" + std::to_string(context) +
                             ") Failed to update attribute label (svc.things.thing) with null value"));
  }
  select();
  EXPECT_EQ(OperationResult::ObjectUpdated, run(JSONProcessingContext::InputIPC, R"({"label": null})"));
  EXPECT_EQ("", stored(uuid, "label"));

  select();
  // A null for a value that is already empty is skipped, and the result is unchanged rather than
  // an error.
  EXPECT_EQ(OperationResult::ObjectUnchanged, run(JSONProcessingContext::InputIPC, R"({"label": null})"));
  EXPECT_TRUE(log.contains("Trace: processJSONValues Skip removal of attribute value label (svc.things.thing) "
                           "because it's already empty."));
  EXPECT_TRUE(handler.trace().empty());
}

TEST_F(JSONInputProcessorTest, ArraysTakeArraysAndOnlyTheApplicationAppendsSingleValues)
{
  store(uuid, R"({"tags": ["a", "b"]})");
  // A single value written through store is appended to the stored array, giving a,b,c.
  store(uuid, R"({"tags": "c"})");
  EXPECT_EQ("a,b,c", stored(uuid, "tags"));

  struct Case
  {
    const char* body;
    const char* line;
  };
  // Three refusals in a client context: a single value for an array, an array for a scalar, and an
  // array element that is an object.
  const std::vector<Case> refused{
    {R"({"tags": "d"})", "Failed to update attribute tags (svc.things.thing) with non-array value"},
    {R"({"speed": [1]})", "Unable to update attribute speed (svc.things.thing) with non-array value"},
    {R"({"tags": [{"a": 1}]})", "Failed to update array-attribute tags (svc.things.thing) with invalid value"}};
  for (const auto& c : refused)
  {
    select();
    EXPECT_EQ(OperationResult::ErrorOnUpdate, run(JSONProcessingContext::InputUserToMapper, c.body)) << c.body;
    EXPECT_TRUE(log.contains(std::string("Error: processJSONValues: (0) ") + c.line)) << c.body;
  }

  select();
  // The nulls are dropped and the remaining elements replace the array in the working copy.
  EXPECT_EQ(OperationResult::ObjectUpdated,
            run(JSONProcessingContext::InputUserToMapper, R"({"tags": ["x", null, "y"]})"));
  EXPECT_EQ("x,y", held("tags"));
  EXPECT_TRUE(log.contains("Debug: processJSONValues: Ignore empty array values."));

  // Nulls only, for an attribute that holds nothing: no change.
  const std::string empty = insert();
  object = XObject();
  ASSERT_TRUE(cache.selectXObjectByUUID("svc", "things", empty, object, 0, false));
  // Only nulls, for an attribute that holds nothing, cancel out to no change.
  EXPECT_EQ(OperationResult::ObjectUnchanged, run(JSONProcessingContext::InputUserToMapper, R"({"tags": [null]})"));
}

TEST_F(JSONInputProcessorTest, TheApplicationNamesReferencedObjectsByDatabaseId)
{
  const std::string target = insert();
  const long id = cache.selectElement("svc", "things")->getXObjectId(target);
  // store passes the target's database id, and the stored reference becomes the target's UUID, for
  // the single value as well as the array.
  store(uuid, R"({"ref": )" + std::to_string(id) + R"(, "refs": [)" + std::to_string(id) + "]}");
  EXPECT_EQ(target, stored(uuid, "ref"));
  EXPECT_EQ(target, stored(uuid, "refs"));

  select();
  // In InputIPC an id that names no object fails both for a single reference and inside an array.
  EXPECT_EQ(OperationResult::ErrorOnUpdate, run(JSONProcessingContext::InputIPC, R"({"ref": 999})"));
  EXPECT_TRUE(log.contains("Error: processJSONValues: Failed to resolve provided object reference!"));
  select();
  EXPECT_EQ(OperationResult::ErrorOnUpdate, run(JSONProcessingContext::InputIPC, R"({"refs": [999]})"));
  EXPECT_TRUE(log.contains(
    "Error: processJSONValues: (2) Failed to update attribute refs (svc.things.thing) unknown object reference"));

  // A client's number is no reference at all.
  select();
  // The same numeric id from a client context counts as an invalid value.
  EXPECT_EQ(OperationResult::ErrorOnUpdate,
            run(JSONProcessingContext::InputUserToMapper, R"({"ref": )" + std::to_string(id) + "}"));
  EXPECT_TRUE(log.contains(
    "Error: processJSONValues: (0) Failed to update attribute ref (svc.things.thing) with invalid value"));
}

TEST_F(JSONInputProcessorTest, AClientCanRepeatButNotChangeTheIdentityOfAnElement)
{
  const std::string other = insert();
  // Repeating the object's own id and uri counts as no change.
  EXPECT_EQ(OperationResult::ObjectUnchanged,
            run(JSONProcessingContext::InputUserToMapper,
                R"({"id": ")" + uuid + R"(", "uri": "/svc/things/)" + uuid + R"("})"));
  // Another object's id or uri is refused in every client context, and the stored id keeps this
  // object's UUID.
  for (const auto& body : {R"({"id": ")" + other + R"("})", R"({"uri": "/svc/things/)" + other + R"("})"})
  {
    for (const auto context : {JSONProcessingContext::InputUserToMapper, JSONProcessingContext::InputUserToDB,
                               JSONProcessingContext::InputUserToMapperCache})
    {
      select();
      EXPECT_EQ(OperationResult::ErrorOnUpdate, run(context, body)) << body;
    }
  }
  EXPECT_TRUE(log.contains("Error: processJSONValues: (1) Failed to update attribute id (svc.things.thing) - the "
                           "identity of an element can not change"));
  EXPECT_EQ(uuid, stored(uuid, "id"));
  EXPECT_TRUE(handler.trace().empty());
}

TEST_F(JSONInputProcessorTest, AnIncompleteObjectOrAMissingBodyIsRefusedAtOnce)
{
  // A blank XObject is refused as incomplete before the body is read, and a null body pointer is
  // refused as well.
  XObject empty;
  EXPECT_EQ(OperationResult::ErrorOnUpdate,
            cache.processJSONValues(JSONProcessingContext::InputIPC, "svc", "things", empty, json("{}").get()));
  EXPECT_TRUE(log.contains("Error: (2) Incomplete xobject used for extraction"));
  EXPECT_EQ(OperationResult::ErrorOnUpdate,
            cache.processJSONValues(JSONProcessingContext::InputIPC, "svc", "things", object, nullptr));
  EXPECT_TRUE(log.contains("Error: No JSON-Object provided."));
}

}  // namespace
}  // namespace DataLayer
}  // namespace Zuno
