#include "HttpRequestHandler.h"

#include <string>
#include <thread>
#include <typeinfo>

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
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

class HttpRequestHandlerTest : public ::testing::Test
{
protected:
  ~HttpRequestHandlerTest() override { ApplicationServices::clear(); }

  /// Handles the request from a server thread of its own, as the HTTP server does.
  void handle(FakeServerRequest& request)
  {
    HttpRequestHandler handler(service.messageSync());
    std::thread server([&] { handler.handleRequest(request, request.fakeResponse()); });
    server.join();
  }

  static Poco::JSON::Object::Ptr json(const std::string& text)
  {
    return Poco::JSON::Parser().parse(text).extract<Poco::JSON::Object::Ptr>();
  }

  Zuno::testing::LogRecorder log;
  testing::TestService service{29700};
};

TEST_F(HttpRequestHandlerTest, RequestsReachTheDatabaseFoundAtTheTimeOfTheRequest)
{
  const Poco::SharedPtr<TQServiceJSONDataCache> cache = ApplicationServices::getService<TQServiceJSONDataCache>();
  ApplicationServices::getLocator()->erase(&typeid(TQServiceJSONDataCache));
  HttpRequestHandler handler(service.messageSync());
  ApplicationServices::getLocator()->insert(&typeid(TQServiceJSONDataCache), Poco::Any(cache));

  FakeServerRequest post("POST", RESOURCE, R"({"speed":3,"label":"new"})");
  post.setContentLength(25);
  std::thread server([&] { handler.handleRequest(post, post.fakeResponse()); });
  server.join();
  ASSERT_EQ(201, post.fakeResponse().getStatus()) << post.fakeResponse().body();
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
  EXPECT_EQ(404, gone.fakeResponse().getStatus());
}

TEST_F(HttpRequestHandlerTest, WithoutADatabaseEveryMethodIs500AndNamesItsOperation)
{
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
    EXPECT_EQ(1u, log.count(std::string("Fatal: ") + operation + " Unable to get TQ Service JSON datacache"))
      << operation;
  }
}

TEST_F(HttpRequestHandlerTest, AnotherApiVersionIsRefusedWith404AndNothingChanges)
{
  FakeServerRequest post("POST", RESOURCE, R"({"label":"new"})");
  post.setContentLength(15);
  post.set("Accept", "application/vnd.zuno.v2.0.0+json");
  handle(post);
  EXPECT_EQ(404, post.fakeResponse().getStatus());
  EXPECT_EQ(R"({"type":"error","code":404,"message":"Requested version not implemented"})", post.fakeResponse().body());

  FakeServerRequest get("GET", RESOURCE);
  handle(get);
  EXPECT_EQ(0u, json(get.fakeResponse().body())->getArray("data")->size());
}

}  // namespace
}  // namespace TQService
}  // namespace Zuno
