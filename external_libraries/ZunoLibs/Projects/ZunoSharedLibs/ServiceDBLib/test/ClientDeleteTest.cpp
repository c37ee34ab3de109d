/*
 * Checks how DELETE requests on the mapping cache are answered and what they leave behind. Each
 * test sends requests through the ClientWriteTest helpers, and the ScriptedDataHandler records
 * each decision it is asked for; answerNext scripts its following answers in order. The fixture
 * starts every test with one element in svc/things that has a label, a speed and tags, plus rules
 * that let clients delete the label and tags attributes. The tests map handler answers to
 * statuses, check what is removed from the store, and confirm that badly formed or misdirected
 * requests are refused before the handler is asked anything.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClientWriteTest.h"
#include "VersionCheck.h"

namespace Zuno {
namespace Mapping {
namespace {

using testing::ScriptedDataHandler;
using Lines = std::vector<std::string>;

class ClientDeleteTest : public testing::ClientWriteTest
{
protected:
  // The element is inserted before the body stores its values and sets the rules, so every test
  // starts from the same single element.
  ClientDeleteTest() : uuid(insert())
  {
    store(uuid, R"({"label": "a", "speed": 1, "tags": ["t"]})");
    testing::setRules(*things, {testing::globalRule(true, true, true),
                                testing::attributeRule(*things, "label", true, true),
                                testing::attributeRule(*things, "tags", true, true)});
  }

  // A non-negative XObject id is taken to mean that the element is still in the store.
  bool exists(const std::string& element) { return cache.selectElement("svc", "things")->getXObjectId(element) >= 0; }

  // Trace lines name elements without a leading slash, unlike request URIs.
  std::string path(const std::string& element) const { return "svc/things/" + element; }

  const std::string uuid;
};

TEST_F(ClientDeleteTest, AnElementIsDeletedWhenTheHandlerAllowsIt)
{
  // A permitted delete asks the handler first ("delete?"), then reports it ("deleted"), and logs
  // an Info line.
  ASSERT_EQ(200, remove("/svc/things/" + uuid));
  EXPECT_EQ(OK_BODY, body());
  EXPECT_FALSE(exists(uuid));
  EXPECT_EQ((Lines{"clear svc", "delete? " + path(uuid), "deleted " + path(uuid)}), handler.trace());
  EXPECT_TRUE(log.contains("Info: Deleted xobject " + uuid + "."));
}

TEST_F(ClientDeleteTest, AnElementTheHandlerRefusesOrTakesOverStays)
{
  // The answers are used one per request. ObjectProcessed gives 202 with the ok body.
  // ErrorOnUpdate gives 400 with no content. ObjectUnchanged gives 400 with a debug line. In all
  // three cases the element stays.
  handler.answerNext(ScriptedDataHandler::Delete, {OperationResult::ObjectProcessed, OperationResult::ErrorOnUpdate,
                                                   OperationResult::ObjectUnchanged});
  EXPECT_EQ(202, remove("/svc/things/" + uuid));
  EXPECT_EQ(OK_BODY, body());
  EXPECT_EQ(400, remove("/svc/things/" + uuid));
  EXPECT_FALSE(response.hasContent());
  EXPECT_EQ(400, remove("/svc/things/" + uuid));
  EXPECT_TRUE(log.contains("Debug: Delete interrupted by datahandler."));
  EXPECT_TRUE(exists(uuid));
  EXPECT_EQ(3u, handler.decisions().size());
}

TEST_F(ClientDeleteTest, AttributesAreRemovedFromTheStoreWhenTheHandlerAllowsIt)
{
  bool labelSeenAfterwards = true;
  // The handler sees the object without "label", so the attributes are removed before the handler
  // is asked.
  handler.inspect = [&](const Data::XObjectBase& object) { labelSeenAfterwards = object.hasValue("label"); };
  // $fields turns an element delete into a delete of just those attributes. The handler trace
  // carries the list, and speed remains stored.
  ASSERT_EQ(200, remove("/svc/things/" + uuid + "?$fields=label,tags"));
  EXPECT_EQ(OK_BODY, body());
  EXPECT_EQ("", stored(uuid, "label"));
  EXPECT_EQ("", stored(uuid, "tags"));
  EXPECT_EQ("1", stored(uuid, "speed"));
  EXPECT_FALSE(labelSeenAfterwards);
  EXPECT_EQ((Lines{"delete? " + path(uuid) + " label,tags", "deleted " + path(uuid) + " label,tags"}),
            handler.decisions());

  // For attribute deletes, ErrorOnUpdate answers 500, whereas the same answer on an element delete
  // answers 400.
  handler.answerNext(ScriptedDataHandler::DeleteAttributes,
                     {OperationResult::ObjectProcessed, OperationResult::ErrorOnUpdate});
  // The label is stored again because the first part of the test removed it.
  store(uuid, R"({"label": "b"})");
  EXPECT_EQ(202, remove("/svc/things/" + uuid + "?$fields=label"));
  EXPECT_EQ(500, remove("/svc/things/" + uuid + "?$fields=label"));
  EXPECT_EQ("b", stored(uuid, "label"));

  // Only attributes the rules let clients delete, and never the reserved ones.
  EXPECT_EQ(403, remove("/svc/things/" + uuid + "?$fields=speed"));
  // "id" is reserved and answers 400 with its own error, while "speed", which has no delete rule,
  // answers 403.
  EXPECT_EQ(400, remove("/svc/things/" + uuid + "?$fields=id"));
  EXPECT_TRUE(log.contains("Error: Can not delete default attribute id."));
}

TEST_F(ClientDeleteTest, AnIdListDeletesEachAndAnyFailureIsNoSuccess)
{
  const std::string second = insert();
  // This UUID is never inserted.
  const std::string absent = "0f0e0d0c-0b0a-4908-8706-050403020100";
  // One missing id makes the whole request 404 with no content, yet the id that exists is still
  // deleted.
  EXPECT_EQ(404, remove("/svc/things?id=" + uuid + "," + absent));
  EXPECT_FALSE(response.hasContent());
  EXPECT_FALSE(exists(uuid));

  const std::string third = insert();
  // Only the next delete is scripted. The first id is kept as ObjectProcessed and the second is
  // deleted with the default answer, giving 202 overall. A space after the comma is accepted.
  handler.answerNext(ScriptedDataHandler::Delete, {OperationResult::ObjectProcessed});
  EXPECT_EQ(202, remove("/svc/things?id=" + second + ",%20" + third));
  EXPECT_EQ(OK_BODY, body());
  EXPECT_TRUE(exists(second));
  EXPECT_FALSE(exists(third));

  const std::string fourth = insert();
  EXPECT_EQ(200, remove("/svc/things?id=" + fourth));
  EXPECT_FALSE(exists(fourth));

  // A single-id list whose delete the handler refuses answers 400 and keeps the element.
  handler.answerNext(ScriptedDataHandler::Delete, {OperationResult::ErrorOnUpdate});
  EXPECT_EQ(400, remove("/svc/things?id=" + second));
  EXPECT_TRUE(exists(second));
}

TEST_F(ClientDeleteTest, AResourceDeleteNeedsExactlyAnIdList)
{
  // A resource DELETE without an id list is refused with a JSON error. Any other parameter, even
  // next to a valid id list, gives "invalid query parameter".
  EXPECT_EQ(400, remove("/svc/things"));
  EXPECT_EQ(R"({"code":400,"message":"no element id specified","status":"error"})", body());
  for (const std::string& query :
       std::vector<std::string>{"$q=a", "id=" + uuid + "&$sortby=id", "label=a", "id=" + uuid + "&label=a"})
  {
    EXPECT_EQ(400, remove("/svc/things?" + query)) << query;
    EXPECT_EQ(R"({"code":400,"message":"invalid query parameter","status":"error"})", body()) << query;
  }
  EXPECT_TRUE(exists(uuid));
  // None of these requests reaches the handler.
  EXPECT_TRUE(handler.decisions().empty());
}

TEST_F(ClientDeleteTest, RequestsThatNameNothingToDeleteAreRefusedBeforeAnyDecision)
{
  // The "far" service listens on 8080, while requests arrive on port 29700 as the log line below
  // shows, so its resources answer 404.
  auto far = testing::makeService("far", 8080);
  auto farThings = testing::addResource(*far, "things", "thing", 2, {});
  testing::setRules(*farThings, {testing::globalRule(true, true, true)});
  services["far"] = far;
  std::string farUuid;
  // This inserts into "far" through the JSONDataCache version of insertXObject.
  ASSERT_TRUE(cache.JSONDataCache::insertXObject("far", "things", farUuid));
  struct Case
  {
    std::string uri;
    int status;
  };
  // The root and a bare service are 403. "/id" and "spec" paths are 400. Unknown names, the far
  // service, and far's UUID under svc are 404.
  const std::vector<Case> cases{{"/", 403},
                                {"/id", 400},
                                {"/svc", 403},
                                {"/nothing", 404},
                                {"/svc/nothing?id=" + uuid, 404},
                                {"/far/things/" + farUuid, 404},
                                {"/far/things?id=" + farUuid, 404},
                                {"/svc/things/" + farUuid, 404},
                                {"/svc/spec", 400},
                                {"/svc/things/spec", 400}};
  for (const auto& c : cases)
  {
    EXPECT_EQ(c.status, remove(c.uri)) << c.uri;
  }
  EXPECT_TRUE(log.contains("Error: DELETE on / denied"));
  EXPECT_TRUE(log.contains("Error: DELETE on /svc denied"));
  EXPECT_TRUE(log.contains("Error: DELETE on /far/things/" + farUuid + " using the wrong port 29700"));

  // A DELETE that carries a body is refused with 400.
  EXPECT_EQ(400, send("DELETE", "/svc/things/" + uuid, R"({"label": null})"));
  EXPECT_TRUE(log.contains("Error: DELETE contains message body."));

  // With the third flag of the global rule off, both the element delete and the id-list delete
  // answer 403, and the list form logs a warning.
  testing::setRules(*things, {testing::globalRule(true, true, false)});
  EXPECT_EQ(403, remove("/svc/things/" + uuid));
  EXPECT_EQ(403, remove("/svc/things?id=" + uuid));
  EXPECT_TRUE(log.contains("Warning: Batch-DELETE: access denied by endpoints"));
  EXPECT_TRUE(exists(uuid));
  EXPECT_TRUE(handler.decisions().empty());
}

TEST_F(ClientDeleteTest, AnotherApiVersionIsAnswered404AndDeletesNothing)
{
  for (const auto& uri : {"/svc/things/" + uuid, "/svc/things?id=" + uuid, std::string("/svc")})
  {
    // Another API version in Accept answers 404 in plain text for element, list and service URIs
    // alike, and no handler call happens, not even "clear svc".
    EXPECT_EQ(404, remove(uri, "application/vnd.zuno.v1.3.0+json")) << uri;
    EXPECT_EQ(Service::VersionCheck::msgVersionNotImplemented, body());
    EXPECT_EQ("text/plain", response.contentType);
  }
  EXPECT_TRUE(exists(uuid));
  EXPECT_TRUE(handler.trace().empty());
}

}  // namespace
}  // namespace Mapping
}  // namespace Zuno
