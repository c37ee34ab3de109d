/*
 * Tests the TQ service's HTTP request handler against a test service listening on port 29700. Each
 * request is a fake server request handled on a thread of its own, and its status, header fields
 * and body are captured so two answers can be compared. The fixture's helpers create elements
 * through the data cache's IPC calls and read them back over HTTP. The tests check that a repeated
 * read answers identical bytes, and that any other message on the data thread ends that reuse: a
 * write, a prune or another read. The destructor clears the application services so nothing
 * registered in one test stays for the next.
 */
#include "HttpRequestHandler.h"

#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/UUIDGenerator.h>
#include <gtest/gtest.h>

#include "ApplicationServices/ApplicationServices.h"
#include "CommunicationLib/testing/FakeServerExchange.h"
#include "Logging/testing/LogRecorder.h"
#include "TQServiceJSONDataCache.h"
#include "TQServiceLib/testing/TestService.h"

namespace Zuno {
namespace TQService {
namespace {

using Net::testing::FakeServerRequest;

const char* const RESOURCE = "/api/v1/svc/things";
const char* const SERVICE = testing::TestService::SERVICE;
const char* const ELEMENTS = testing::TestService::THINGS;

/// What a client received: status, every header field in order, body bytes.
struct Received
{
  // Stays zero until exchange copies the fake response's status into it.
  int status = 0;
  // One "name: value" line per response header in the response's iteration order, so equal answers
  // must also agree on the order of their fields.
  std::string fields;
  std::string body;

  bool operator==(const Received& other) const
  {
    // Used by EXPECT_EQ to check that a repeated read reproduced the first answer exactly, ETag
    // and body bytes included.
    return status == other.status && fields == other.fields && body == other.body;
  }
};

std::ostream& operator<<(std::ostream& out, const Received& received)
{
  // Printed when an expectation fails; the body appears only as its byte count, so a large body
  // does not flood the output.
  return out << received.status << "\n" << received.fields << received.body.size() << " bytes";
}

class HttpRequestHandlerTest : public ::testing::Test
{
protected:
  ~HttpRequestHandlerTest() override { ApplicationServices::clear(); }

  /// Handles the request from a server thread of its own, as the HTTP server does.
  void handle(FakeServerRequest& request)
  {
    HttpRequestHandler handler(service.messageSync());
    // The handler is built for each call from the service's message sync, so every request meets
    // the data cache as it is registered at that moment.
    std::thread server([&] { handler.handleRequest(request, request.fakeResponse()); });
    // Joined before returning, so the fake response is complete when the caller reads it.
    server.join();
  }

  /// One request with at most one extra header field, to the given local port.
  Received exchange(const std::string& method, const std::string& target, const std::string& field = "",
                    const std::string& value = "", std::uint16_t port = 29700, const std::string& body = "")
  {
    FakeServerRequest request(method, target, body);
    // An empty field name means no extra header, which lets table cases with "" pass through the
    // same call.
    if (!field.empty())
    {
      request.set(field, value);
    }
    // A Content-Length is set only for a non-empty body; a bodiless request carries none.
    if (!body.empty())
    {
      request.setContentLength(static_cast<std::streamsize>(body.size()));
    }
    // The handler sees this as the local port; a read to any port but the service's 29700 is
    // answered with 404 in ReadsThatDifferInQueryOrLocalPortAreNotConfused.
    request.setServerAddress(Poco::Net::SocketAddress("::1", port));
    handle(request);
    Received received;
    received.status = request.fakeResponse().getStatus();
    std::ostringstream fields;
    for (const auto& entry : request.fakeResponse())
    {
      fields << entry.first << ": " << entry.second << "\n";
    }
    received.fields = fields.str();
    received.body = request.fakeResponse().body();
    return received;
  }

  /// The "speed" values of the resource's elements, in the order of the answer.
  std::string speeds()
  {
    const Received received = exchange("GET", RESOURCE);
    std::string text;
    // The body must be a JSON object holding a "data" array, or json and getArray fail.
    const Poco::JSON::Array::Ptr data = json(received.body)->getArray("data");
    for (std::size_t i = 0; i < data->size(); ++i)
    {
      // For two elements with speeds 3 and 5 this gives "3,5"; an empty collection gives "".
      text += (text.empty() ? "" : ",") + data->getObject(static_cast<unsigned>(i))->get("speed").toString();
    }
    return text;
  }

  /// The UUIDs of the resource's elements.
  std::vector<std::string> ids()
  {
    std::vector<std::string> result;
    const Poco::JSON::Array::Ptr data = json(exchange("GET", RESOURCE).body)->getArray("data");
    for (std::size_t i = 0; i < data->size(); ++i)
    {
      result.push_back(data->getObject(static_cast<unsigned>(i))->getValue<std::string>("id"));
    }
    return result;
  }

  std::string create(int speed)
  {
    // A fresh random UUID keeps every created element distinct, so each creation really changes
    // the collection.
    const std::string uuid = Poco::UUIDGenerator::defaultGenerator().createRandom().toString();
    // EXPECT rather than ASSERT, so a failed creation is reported but the UUID is still returned
    // to the caller.
    EXPECT_TRUE(service.cache().createXObjectByIPC(
      SERVICE, ELEMENTS, json(R"({"id":")" + uuid + R"(","speed":)" + std::to_string(speed) + "}")));
    return uuid;
  }

  static Poco::JSON::Object::Ptr json(const std::string& text)
  {
    // extract throws if the parsed text is not a JSON object.
    return Poco::JSON::Parser().parse(text).extract<Poco::JSON::Object::Ptr>();
  }

  // Declared before the service, so it is constructed first and records the service's own log
  // lines from its startup on.
  Zuno::testing::LogRecorder log;
  testing::TestService service{29700};
};

TEST_F(HttpRequestHandlerTest, RequestsReachTheDatabaseFoundAtTheTimeOfTheRequest)
{
  const Poco::SharedPtr<TQServiceJSONDataCache> cache = ApplicationServices::getService<TQServiceJSONDataCache>();
  // The cache is removed while the handler is built and put back afterwards; the requests below
  // succeed only if the handler looks the cache up per request rather than at construction.
  ApplicationServices::getLocator()->erase(&typeid(TQServiceJSONDataCache));
  HttpRequestHandler handler(service.messageSync());
  ApplicationServices::getLocator()->insert(&typeid(TQServiceJSONDataCache), Poco::Any(cache));

  FakeServerRequest post("POST", RESOURCE, R"({"speed":3,"label":"new"})");
  // 25 is the byte length of the body string above.
  post.setContentLength(25);
  std::thread server([&] { handler.handleRequest(post, post.fakeResponse()); });
  server.join();
  ASSERT_EQ(201, post.fakeResponse().getStatus()) << post.fakeResponse().body();
  // The Location header lacks the "/api/v1" prefix, which the requests below add back.
  const std::string location = post.fakeResponse().get("Location");

  FakeServerRequest get("GET", "/api/v1" + location);
  handle(get);
  EXPECT_EQ(200, get.fakeResponse().getStatus());
  EXPECT_EQ(3, json(get.fakeResponse().body())->getObject("data")->getValue<int>("speed"));

  FakeServerRequest head("HEAD", "/api/v1" + location);
  handle(head);
  FakeServerRequest after("GET", "/api/v1" + location);
  handle(after);
  EXPECT_EQ(200, head.fakeResponse().getStatus());
  // HEAD and GET of the same unchanged element must announce the same tag.
  EXPECT_EQ(get.fakeResponse().get("ETag"), head.fakeResponse().get("ETag"));
  // The answer's timestamp counts milliseconds since the process started: its digits may grow
  // between two answers, so the length HEAD announces lies between the GETs around it.
  EXPECT_LE(get.fakeResponse().getContentLength(), head.fakeResponse().getContentLength());
  EXPECT_GE(after.fakeResponse().getContentLength(), head.fakeResponse().getContentLength());

  FakeServerRequest remove("DELETE", "/api/v1" + location);
  handle(remove);
  EXPECT_EQ(200, remove.fakeResponse().getStatus());
  FakeServerRequest gone("GET", "/api/v1" + location);
  handle(gone);
  // After the DELETE the same location is gone.
  EXPECT_EQ(404, gone.fakeResponse().getStatus());
}

TEST_F(HttpRequestHandlerTest, WithoutADatabaseEveryMethodIs500AndNamesItsOperation)
{
  // With no cache registered, each method fails before any data work.
  ApplicationServices::getLocator()->erase(&typeid(TQServiceJSONDataCache));
  for (const char* method : {"GET", "HEAD", "POST", "DELETE"})
  {
    FakeServerRequest request(method, RESOURCE, "{}");
    handle(request);
    EXPECT_EQ(500, request.fakeResponse().getStatus()) << method;
  }
  for (const char* operation :
       {"processGetRequest", "processHeadRequest", "processPostRequest", "processDeleteRequest"})
  {
    // Each operation logs its fatal line exactly once for its one request.
    EXPECT_EQ(1u, log.count(std::string("Fatal: ") + operation + " Unable to get TQ Service JSON datacache"))
      << operation;
  }
}

TEST_F(HttpRequestHandlerTest, AnotherApiVersionIsRefusedWith404AndNothingChanges)
{
  FakeServerRequest post("POST", RESOURCE, R"({"label":"new"})");
  // 15 is the byte length of the body string above.
  post.setContentLength(15);
  post.set("Accept", "application/vnd.zuno.v2.0.0+json");
  handle(post);
  EXPECT_EQ(404, post.fakeResponse().getStatus());
  EXPECT_EQ(R"({"type":"error","code":404,"message":"Requested version not implemented"})", post.fakeResponse().body());

  FakeServerRequest get("GET", RESOURCE);
  handle(get);
  // The refused POST created nothing: the collection is still empty.
  EXPECT_EQ(0u, json(get.fakeResponse().body())->getArray("data")->size());
}

TEST_F(HttpRequestHandlerTest, ARepeatedReadAnswersTheBytesAndTagOfTheFirst)
{
  // "{tag}": the tag of the current answer.
  const struct
  {
    const char* name;
    const char* method;
    const char* field;
    const char* value;
    int status;
  } cases[] = {
    {"plain", "GET", "", "", 200},
    {"gzip", "GET", "Accept-Encoding", "gzip", 200},
    {"deflate", "GET", "Accept-Encoding", "deflate", 200},
    {"HEAD", "HEAD", "", "", 200},
    {"HEAD gzip", "HEAD", "Accept-Encoding", "gzip", 200},
    {"tag named", "GET", "If-None-Match", "{tag}", 304},
    {"other tag", "GET", "If-None-Match", "1", 200},
  };
  // Incremented on each creation, so every created element carries a speed of its own.
  int speed = 10;
  for (const auto& c : cases)
  {
    // Each case's first answer is made after a change, so it cannot be kept from before.
    create(speed++);
    std::string value = c.value;
    // For the "tag named" case the tag must be the current one. A plain GET takes a tag, a
    // creation makes it old, and a request naming the old tag is answered 200 with the new tag,
    // which the case then sends.
    if (value == "{tag}")
    {
      FakeServerRequest plain("GET", RESOURCE);
      handle(plain);
      value = plain.fakeResponse().get("ETag");
      create(speed++);
      const Received outdated = exchange(c.method, RESOURCE, c.field, value);
      EXPECT_EQ(200, outdated.status) << "a tag of older data";
      // 6 is the length of "ETag: "; the value runs from there to the end of its line.
      value = outdated.fields.substr(outdated.fields.find("ETag: ") + 6);
      value.resize(value.find('\n'));
    }
    const Received first = exchange(c.method, RESOURCE, c.field, value);
    EXPECT_EQ(c.status, first.status) << c.name;
    // Two more identical requests must match the first answer in status, every field and every
    // byte.
    for (int again = 0; again < 2; ++again)
    {
      EXPECT_EQ(first, exchange(c.method, RESOURCE, c.field, value)) << c.name;
    }
  }
}

TEST_F(HttpRequestHandlerTest, AKeptAnswerServesUntilAnyOtherMessageRuns)
{
  create(3);
  const Received first = exchange("GET", RESOURCE);
  // Written past the data thread's queue (nothing in the service does that): only an answer
  // made anew shows it.
  std::string uuid;
  // The element is inserted directly on the cache, outside the data thread's queue; insertXObject
  // takes uuid by reference, and the lookup below uses it.
  ASSERT_TRUE(static_cast<JSONDataCache::JSONDataCache&>(service.cache()).insertXObject(SERVICE, ELEMENTS, uuid));
  EXPECT_EQ(first, exchange("GET", RESOURCE));

  // Any other message of the data thread ends the reuse, also one that only reads.
  EXPECT_LT(0, service.cache().getDBIdByUuid(SERVICE, ELEMENTS, "thing", uuid));
  const Received after = exchange("GET", RESOURCE);
  // Two elements: the one created first and the one inserted directly.
  EXPECT_EQ(2u, json(after.body)->getArray("data")->size());
}

TEST_F(HttpRequestHandlerTest, AReadAfterAWriteAnswersTheNewState)
{
  const struct
  {
    const char* name;
    std::function<void(const std::string&)> write;
    const char* speeds;
  } cases[] = {
    {"object-API update",
     [this](const std::string& uuid) {
       EXPECT_TRUE(service.cache().updateXObjectByIPC(SERVICE, ELEMENTS, json(R"({"id":")" + uuid + R"(","speed":4})")));
     },
     "4"},
    {"object-API creation", [this](const std::string&) { create(5); }, "3,5"},
    {"object-API deletion",
     [this](const std::string& uuid) {
       EXPECT_TRUE(service.cache().deleteXObjectByIPC(SERVICE, ELEMENTS, uuid));
     },
     ""},
    {"HTTP POST",
     [this](const std::string&) {
       EXPECT_EQ(201, exchange("POST", RESOURCE, "", "", 29700, R"({"speed":8})").status);
     },
     "3,8"},
    {"HTTP DELETE",
     [this](const std::string& uuid) {
       EXPECT_EQ(200, exchange("DELETE", std::string(RESOURCE) + "/" + uuid).status);
     },
     ""},
  };
  for (const auto& c : cases)
  {
    // Every case starts from a collection emptied of whatever the earlier cases left.
    for (const std::string& uuid : ids())
    {
      ASSERT_TRUE(service.cache().deleteXObjectByIPC(SERVICE, ELEMENTS, uuid));
    }
    const std::string uuid = create(3);
    ASSERT_EQ("3", speeds()) << c.name;
    // The second read may be served from the kept answer; the write below must end that reuse.
    ASSERT_EQ("3", speeds()) << c.name;
    c.write(uuid);
    // E.g. for "object-API creation" the elements are the original with speed 3 and the new one
    // with speed 5, read as "3,5".
    EXPECT_EQ(c.speeds, speeds()) << c.name;
  }
}

// A read that meets a reference to a deleted element removes it from the store: that is a change
// like any other, and no answer kept from before it may serve after it.
TEST_F(HttpRequestHandlerTest, AReadThatPrunesADanglingReferenceEndsTheKeptAnswers)
{
  const std::string others = std::string("/api/v1/svc/") + testing::TestService::OTHERS;
  const std::string thing = create(3);
  // The other element refers to the thing by its path, so deleting the thing below leaves a
  // dangling reference.
  ASSERT_TRUE(service.cache().createXObjectByIPC(SERVICE, testing::TestService::OTHERS,
                                                 json(R"({"label":"o","thing":"/svc/things/)" + thing + R"("})")));
  ASSERT_TRUE(service.cache().deleteXObjectByIPC(SERVICE, ELEMENTS, thing));
  create(4);  // an empty answer is not kept: its query writes a line
  const Received first = exchange("GET", RESOURCE);
  // Written past the data thread's queue, as in the test above: only an answer made anew shows it.
  std::string uuid;
  ASSERT_TRUE(static_cast<JSONDataCache::JSONDataCache&>(service.cache()).insertXObject(SERVICE, ELEMENTS, uuid));
  ASSERT_EQ(first, exchange("GET", RESOURCE));

  // Reading the other elements meets the dangling reference and prunes it.
  const Received pruning = exchange("GET", others);
  ASSERT_EQ(std::string::npos, pruning.body.find(thing)) << pruning.body;
  const Received after = exchange("GET", RESOURCE);
  // Two elements: the one with speed 4 and the one inserted directly.
  EXPECT_EQ(2u, json(after.body)->getArray("data")->size()) << after.body;
}

TEST_F(HttpRequestHandlerTest, ReadsThatDifferInQueryOrLocalPortAreNotConfused)
{
  ASSERT_TRUE(service.cache().createXObjectByIPC(SERVICE, ELEMENTS, json(R"({"speed":3,"label":"a"})")));
  ASSERT_TRUE(service.cache().createXObjectByIPC(SERVICE, ELEMENTS, json(R"({"speed":7,"label":"b"})")));
  const struct
  {
    std::string target;
    std::uint16_t port;
  } reads[] = {
    {RESOURCE, 29700},
    {std::string(RESOURCE) + "?$fields=speed", 29700},
    {std::string(RESOURCE) + "?$fields=label", 29700},
    {std::string(RESOURCE) + "?label=a", 29700},
    {std::string(RESOURCE) + "?label=b", 29700},
    {std::string(RESOURCE) + "?$limit=1", 29700},
    {std::string(RESOURCE) + "?$limit=1&$offset=1", 29700},
    {RESOURCE, 29701},
  };
  std::vector<Received> first;
  for (const auto& read : reads)
  {
    // Each answer is compared with every earlier one; no two reads in the table may get the same
    // answer.
    first.push_back(exchange("GET", read.target, "", "", read.port));
    for (std::size_t i = 0; i + 1 < first.size(); ++i)
    {
      ASSERT_FALSE(first[i] == first.back()) << read.target << " answers as " << reads[i].target;
    }
  }
  // The last read goes to port 29701, which the service does not listen on.
  EXPECT_EQ(404, first.back().status);
  for (int round = 0; round < 2; ++round)
  {
    // Replayed newest first, twice over, so each read is kept apart from its neighbours regardless
    // of the order of the requests.
    for (std::size_t i = first.size(); i-- > 0;)
    {
      EXPECT_EQ(first[i], exchange("GET", reads[i].target, "", "", reads[i].port)) << reads[i].target;
    }
  }
}

TEST_F(HttpRequestHandlerTest, ARepeatedReadWritesTheLinesOfItsQueryEachTime)
{
  const auto selections = [this] {
    std::size_t n = 0;
    for (const auto& line : log.lines())
    {
      // Counts only lines that begin with the selection message.
      n += line.find("Info: Selection of Elements for Resource") == 0 ? 1 : 0;
    }
    return n;
  };
  for (std::size_t i = 1; i <= 3; ++i)
  {
    EXPECT_EQ(200, exchange("GET", RESOURCE).status);
    // After i reads there are i selection lines, so a read served again still logs its query.
    EXPECT_EQ(i, selections());
  }
}

}  // namespace
}  // namespace TQService
}  // namespace Zuno
