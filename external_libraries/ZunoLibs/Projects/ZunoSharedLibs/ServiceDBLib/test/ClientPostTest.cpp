/*
 * Checks POST requests that create elements, update one element, or update every element a query
 * selects. The tests go through the ClientWriteTest helpers and script the ScriptedDataHandler's
 * answers. The handler's decision sets the status and decides whether a creation is kept or
 * removed again. created and count read the ids of svc/things straight from the cache so that the
 * tests can see what a request left behind. Other tests check that refused requests store nothing
 * and ask the handler nothing, covering access rules, text size limits, API versions and malformed
 * URIs or bodies.
 */
#include <string>
#include <vector>

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "ClientWriteTest.h"
#include "VersionCheck.h"

namespace Zuno {
namespace Mapping {
namespace {

using testing::ScriptedDataHandler;
using Lines = std::vector<std::string>;

class ClientPostTest : public testing::ClientWriteTest
{
protected:
  // The one element of "things" after a creation.
  std::string created()
  {
    // This fills ids with the XObject ids stored for svc/things.
    std::vector<std::int64_t> ids;
    cache.selectXObjectIDsOfResource("svc", "things", ids);
    // This reports a failure unless there is exactly one element. The check below still avoids
    // indexing an empty vector.
    EXPECT_EQ(1u, ids.size());
    return ids.empty() ? std::string() : cache.selectXObject(ids[0], -1)->getUUID();
  }

  // The number of elements now stored in svc/things, used to show that refused creations were
  // removed.
  std::size_t count()
  {
    std::vector<std::int64_t> ids;
    cache.selectXObjectIDsOfResource("svc", "things", ids);
    return ids.size();
  }

  std::string path(const std::string& uuid) const { return "svc/things/" + uuid; }
};

TEST_F(ClientPostTest, ACreationIsStoredDecidedAndAnsweredWithItsLocation)
{
  // The /api/v1 prefix is accepted; the second POST below omits it. The created element's URI
  // comes back as the Location header. The decision line lists label before speed, even though the
  // body names speed first.
  ASSERT_EQ(201, post("/api/v1/svc/things", R"({"speed": 3, "label": "x"})"));
  const std::string uuid = created();
  EXPECT_EQ("/svc/things/" + uuid, response.location);
  EXPECT_EQ(OK_BODY, body());
  EXPECT_EQ("application/json; charset=utf-8", response.contentType);
  EXPECT_EQ((Lines{"clear svc", "create " + path(uuid) + " label=\"x\",speed=3"}), handler.trace());
  EXPECT_EQ("3", stored(uuid, "speed"));

  // answer sets the reply for creations without a count. Unlike updates, a creation answered
  // ObjectProcessed still gets 201.
  handler.answer(ScriptedDataHandler::Create, OperationResult::ObjectProcessed);
  EXPECT_EQ(201, post("/svc/things", R"({"speed": 4})"));
}

TEST_F(ClientPostTest, ACreationThatSetsNothingIsStillCreatedAndDecided)
{
  ASSERT_EQ(201, post("/svc/things", "{}"));
  // An empty body still creates the element, and "-" marks a decision that carries no values.
  EXPECT_EQ((Lines{"create " + path(created()) + " -"}), handler.decisions());
}

TEST_F(ClientPostTest, ACreationTheHandlerRefusesIsRemovedAgain)
{
  struct Case
  {
    OperationResult::Enum decision;
    int status;
  };
  // Each refusal removes the new element again and leaves no Location. ErrorOnUpdate,
  // ServiceErrorOnUpdate and ObjectCreated give 400, while ObjectUnchanged gives 500 and also logs
  // a warning.
  for (const auto& c : {Case{OperationResult::ErrorOnUpdate, 400}, Case{OperationResult::ServiceErrorOnUpdate, 400},
                        Case{OperationResult::ObjectCreated, 400}, Case{OperationResult::ObjectUnchanged, 500}})
  {
    handler.answerNext(ScriptedDataHandler::Create, {c.decision});
    EXPECT_EQ(c.status, post("/svc/things", R"({"speed": 3})")) << c.decision;
    EXPECT_EQ(0u, count()) << c.decision;
    EXPECT_TRUE(response.location.empty());
  }
  // Four means that every one of the four refusals logged the removal.
  EXPECT_EQ(4u, log.count("Error: Failed to initialise newly created XObject. Incomplete XObject will be removed."));
  EXPECT_TRUE(log.contains("Warning: Unexpected result form processJSONValues : ObjectUnchanged"));
}

TEST_F(ClientPostTest, ACreationThatFailsAfterTheInsertionIsRolledBack)
{
  // A value that cannot be converted is refused with 400 before any decision, and the inserted
  // element is not kept.
  EXPECT_EQ(400, post("/svc/things", R"({"speed": "fast"})"));
  EXPECT_EQ(0u, count());
  EXPECT_TRUE(handler.decisions().empty());

  // A throwing handler makes the exception leave post, and the element is still removed.
  handler.inspect = [](const Data::XObjectBase&) { throw Poco::IllegalStateException("handler failed"); };
  EXPECT_THROW(post("/svc/things", R"({"speed": 3})"), Poco::IllegalStateException);
  EXPECT_EQ(0u, count());
}

TEST_F(ClientPostTest, ACreationTheAccessRulesRefuseIsAnsweredWithTheReason)
{
  // With these rules, a body without label is refused with 400 as missing, and a member with no
  // rule ("flag") is refused with 403 as forbidden. Each refusal carries its reason in the JSON
  // message.
  testing::setRules(*things, {testing::attributeRule(*things, "label", true, false, true),
                              testing::attributeRule(*things, "speed", true, false)});
  struct Case
  {
    const char* body;
    int status;
    const char* answer;
  };
  const std::vector<Case> cases{
    {R"({"speed": 1})", 400, R"x({"code":400,"message":"POST is invalid (missing attribute)","status":"error"})x"},
    {R"({"label": "a", "flag": true})", 403,
     R"x({"code":403,"message":"POST is not allowed (forbidden attribute)","status":"error"})x"}};
  for (const auto& c : cases)
  {
    EXPECT_EQ(c.status, post("/svc/things", c.body)) << c.body;
    EXPECT_EQ(c.answer, body()) << c.body;
  }
  // With no rules at all, POST on the resource is 403 and nothing reaches the handler.
  testing::setRules(*things, {});
  EXPECT_EQ(403, post("/svc/things", R"({"speed": 1})"));
  EXPECT_EQ(R"({"code":403,"message":"POST is not allowed on this resource","status":"error"})", body());
  EXPECT_EQ(0u, count());
  EXPECT_TRUE(handler.trace().empty());
}

TEST_F(ClientPostTest, AnUpdateOfOneElementIsDecidedByTheHandler)
{
  const std::string uuid = insert();
  store(uuid, R"({"speed": 1})");
  // An update asks the mapper and then the handler. The database keeps the old value, because the
  // handler does the writing.
  ASSERT_EQ(200, post("/svc/things/" + uuid, R"({"speed": 9})"));
  EXPECT_EQ(OK_BODY, body());
  EXPECT_EQ((Lines{"clear svc", "mapper " + path(uuid) + " speed=9", "update " + path(uuid) + " speed=9"}),
            handler.trace());
  // The handler writes what it accepts; the database writes nothing but references.
  EXPECT_EQ("1", stored(uuid, "speed"));

  // Nothing changed: the handler still decides, without values.
  handler.clear();
  // Posting the value that is already stored still asks the handler, but with "-" for no changed
  // values.
  EXPECT_EQ(200, post("/svc/things/" + uuid, R"({"speed": 1})"));
  EXPECT_EQ((Lines{"update " + path(uuid) + " -"}), handler.decisions());

  // ObjectProcessed gives 202 and ErrorOnUpdate gives 400 with no content. An unknown UUID gives
  // 403 and logs that no attribute values were found.
  handler.answerNext(ScriptedDataHandler::Update, {OperationResult::ObjectProcessed, OperationResult::ErrorOnUpdate});
  EXPECT_EQ(202, post("/svc/things/" + uuid, R"({"speed": 9})"));
  EXPECT_EQ(400, post("/svc/things/" + uuid, R"({"speed": 9})"));
  EXPECT_FALSE(response.hasContent());
  EXPECT_EQ(403, post("/svc/things/0f0e0d0c-0b0a-4908-8706-050403020100", R"({"speed": 9})"));
  EXPECT_TRUE(log.contains("Error: No attribute values found."));
}

TEST_F(ClientPostTest, AQueryUpdatesEveryElementItSelectsBeyondTheDefaultPage)
{
  std::vector<std::string> selected;
  // Thirty of the 32 elements match label=a; the other two make sure the query really filters.
  for (int i = 0; i < 32; ++i)
  {
    const std::string uuid = insert();
    store(uuid, i < 30 ? R"({"label": "a"})" : R"({"label": "b"})");
    if (i < 30)
    {
      selected.push_back(uuid);
    }
  }
  ASSERT_EQ(200, post("/svc/things?label=a", R"({"speed": 7})"));
  Lines updated;
  for (const auto& line : handler.decisions())
  {
    // Only the "update " lines are compared, and they must list all 30 selected elements in
    // insertion order.
    if (line.compare(0, 7, "update ") == 0)
    {
      updated.push_back(line);
    }
  }
  Lines expected;
  for (const auto& uuid : selected)
  {
    expected.push_back("update " + path(uuid) + " speed=7");
  }
  EXPECT_EQ(expected, updated);

  // Paging the client asks for does cut the selection.
  handler.clear();
  // An explicit $limit of 5 cuts the selection, and the handler logs ten decision lines, twice the
  // limit.
  EXPECT_EQ(200, post("/svc/things?label=a&$limit=5", R"({"speed": 8})"));
  EXPECT_EQ(10u, handler.decisions().size());

  // A query that matches nothing answers 404 with a warning.
  EXPECT_EQ(404, post("/svc/things?label=none", R"({"speed": 7})"));
  EXPECT_TRUE(log.contains("Warning: Failed to select elements of resource \"/svc/things"));
}

TEST_F(ClientPostTest, AFailedQueryUpdateIsRevertedWithTheStoredValues)
{
  std::vector<std::string> uuids;
  for (int i = 1; i <= 4; ++i)
  {
    uuids.push_back(insert());
    store(uuids.back(), R"({"label": "a", "speed": )" + std::to_string(i) + "}");
  }
  // The first three updates are answered ObjectUpdated, ObjectProcessed and ErrorOnUpdate, so the
  // fourth element is never decided.
  handler.answerNext(ScriptedDataHandler::Update, {OperationResult::ObjectUpdated, OperationResult::ObjectProcessed,
                                                   OperationResult::ErrorOnUpdate});
  // $fields leaves "speed" out of the answer; the backups still hold it.
  ASSERT_EQ(400, post("/svc/things?label=a&$fields=id", R"({"speed": 7})"));
  // All four elements are mapped before any update. After the failure, the first three, including
  // the one that failed, are mapped and updated back to their stored speeds 1, 2 and 3. The fourth
  // element is left alone.
  Lines expected{"clear svc"};
  for (const auto& uuid : uuids)
  {
    expected.push_back("mapper " + path(uuid) + " speed=7");
  }
  for (std::size_t i = 0; i < 3; ++i)
  {
    expected.push_back("update " + path(uuids[i]) + " speed=7");
  }
  expected.push_back("clear svc");
  for (std::size_t i = 0; i < 3; ++i)
  {
    expected.push_back("mapper " + path(uuids[i]) + " speed=" + std::to_string(i + 1));
    expected.push_back("update " + path(uuids[i]) + " speed=" + std::to_string(i + 1));
  }
  EXPECT_EQ(expected, handler.trace());
  // Restoring the first element's backup must not fail.
  EXPECT_FALSE(log.contains("Failed to apply backup to revert previous change for XObject " + uuids[0]));
}

TEST_F(ClientPostTest, TextsLongerThanTheLimitAreRefusedBeforeAnythingIsStored)
{
  const std::string uuid = insert();
  // limit is exactly the allowed size and longer is one byte over it; the refusal names 256 bytes.
  const std::string limit(MappingServiceJSONDataCache::DEFAULT_MAX_CLIENT_TEXT_BYTES, 'x');
  const std::string longer = limit + "x";
  const std::string refusal =
    R"x({"code":400,"message":"POST is invalid (text longer than 256 bytes)","status":"error"})x";
  struct Case
  {
    std::string uri;
    std::string body;
    std::string member;
  };
  // A text is checked wherever it appears: as a value, as an array element, or as a member name. A
  // long name is logged as only its first 64 characters plus "...". The check applies to
  // creations, element updates and query updates alike.
  const std::vector<Case> cases{{"/svc/things", R"({"label":")" + longer + R"("})", "label"},
                                {"/svc/things", R"({"tags":["a",")" + longer + R"("]})", "tags"},
                                {"/svc/things", R"({"label":"a",")" + longer + R"(":1})", limit.substr(0, 64) + "..."},
                                {"/svc/things/" + uuid, R"({"label":")" + longer + R"("})", "label"},
                                {"/svc/things?speed=1", R"({"label":")" + longer + R"("})", "label"}};
  for (const auto& c : cases)
  {
    log.clear();
    EXPECT_EQ(400, post(c.uri, c.body)) << c.uri << " " << c.member;
    EXPECT_EQ(refusal, body()) << c.uri;
    EXPECT_TRUE(log.contains("Error: POST refused: a text of \"" + c.member + "\" is longer than 256 bytes")) << c.uri;
    // The over-long text itself must never reach the log.
    for (const auto& line : log.lines())
    {
      EXPECT_EQ(std::string::npos, line.find(longer)) << c.uri << ": " << line.substr(0, 80);
    }
  }
  // One element means only the one inserted at the start. No refused POST created anything or
  // asked the handler.
  EXPECT_EQ(1u, count());
  EXPECT_TRUE(handler.trace().empty());

  // Texts of exactly the limit are accepted both as a value and as an array element. Raising the
  // limit to 1024 accepts the text that was one byte too long before.
  EXPECT_EQ(201, post("/svc/things", R"({"label":")" + limit + R"(","tags":[")" + limit + R"("]})"));
  cache.setMaxClientTextBytes(1024);
  EXPECT_EQ(201, post("/svc/things", R"({"label":")" + longer + R"("})"));
}

TEST_F(ClientPostTest, AnotherApiVersionIsAnswered404AndChangesNothing)
{
  const std::string uuid = insert();
  for (const auto& uri : {std::string("/svc/things"), "/svc/things/" + uuid, std::string("/svc/things?label=a")})
  {
    // Version 2.0.0 answers 404 in plain text for every URI kind, while 1.2.0 at the end is served
    // normally.
    EXPECT_EQ(404, post(uri, R"({"speed": 1})", "application/vnd.zuno.v2.0.0+json")) << uri;
    EXPECT_EQ(Service::VersionCheck::msgVersionNotImplemented, body());
    EXPECT_EQ("text/plain", response.contentType);
  }
  EXPECT_EQ(1u, count());
  // The empty result shows that the refused element update stored no speed.
  EXPECT_EQ("", stored(uuid, "speed"));
  EXPECT_TRUE(handler.trace().empty());
  EXPECT_EQ(201, post("/svc/things", R"({"speed": 1})", "application/vnd.zuno.v1.2.0+json"));
  EXPECT_EQ(1u, handler.decisions().size());
}

TEST_F(ClientPostTest, RequestsThatNameNothingToWriteAreRefusedBeforeAnyDecision)
{
  // The far service listens on 8080, while requests arrive on 29700, so "/far/things" is 404 with
  // a port error in the log.
  auto far = testing::makeService("far", 8080);
  testing::addResource(*far, "things", "thing", 2, {});
  services["far"] = far;
  const std::string uuid = insert();
  struct Case
  {
    std::string uri;
    std::string body;
    int status;
  };
  // The root and a bare service, with or without a trailing slash, are 403. "/id", "spec" and "id"
  // paths are 400. Unknown service or resource names are 404. An empty, truncated, non-object or
  // non-JSON body is 400.
  const std::vector<Case> cases{{"/", "{}", 403},
                                {"/svc", "{}", 403},
                                {"/svc/", "{}", 403},
                                {"/id", "{}", 400},
                                {"/nothing/things", "{}", 404},
                                {"/svc/nothing", "{}", 404},
                                {"/far/things", "{}", 404},
                                {"/svc/spec", "{}", 400},
                                {"/svc/things/id", "{}", 400},
                                {"/svc/things", "", 400},
                                {"/svc/things", "{\"speed\":", 400},
                                {"/svc/things", "[1, 2]", 400},
                                {"/svc/things/" + uuid, "no json", 400}};
  for (const auto& c : cases)
  {
    EXPECT_EQ(c.status, post(c.uri, c.body)) << c.uri << " " << c.body;
  }
  EXPECT_TRUE(log.contains("Error: POST on / denied"));
  EXPECT_TRUE(log.contains("Error: POST on /svc denied"));
  EXPECT_TRUE(log.contains("Error: POST on /far/things using the wrong port 29700"));
  EXPECT_TRUE(log.contains("Error: POST body invalid"));
  // send passes PUT to updatePOSTCache, which answers 500 for any method it has no routine for.
  EXPECT_EQ(500, send("PUT", "/svc/things", "{}"));
  EXPECT_TRUE(log.contains("Error: Invalid processing routine for request of type PUT"));
  EXPECT_TRUE(handler.trace().empty());
}

}  // namespace
}  // namespace Mapping
}  // namespace Zuno
