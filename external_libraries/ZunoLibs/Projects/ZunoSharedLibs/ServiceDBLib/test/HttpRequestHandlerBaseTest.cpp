/*
 * Tests HttpRequestHandlerBase through ScriptedHandler, whose operations record the method, the
 * request body and the calling thread into a shared Script and answer with its replaceable answer
 * function. Each request is handled on a std::thread of its own, the way the HTTP server does it,
 * while the MessageSync worker started in SetUp acts as the data thread that runs the operations.
 * The tests check that operations run on the data thread and that the server thread sends the
 * answer. They also cover method routing, CORS preflight, entity tags with If-None-Match, gzip,
 * error bodies, refusing remote writes, and the limits on the body size, the URI and the data
 * queue. HoldingMessage together with the fixture's Gate blocks the data thread so queue overflow,
 * stop and wait-limit cases can be set up.
 */
#include "HttpRequestHandlerBase.h"

#include <chrono>
#include <functional>
#include <istream>
#include <iterator>
#include <sstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <Poco/InflatingStream.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Thread.h>
#include <gtest/gtest.h>

#include "Command/HttpRequest.h"
#include "Command/HttpResponse.h"
#include "Command/Query/QueryFilterJSON.h"
#include "Command/ResponseObject.h"
#include "Command/testing/UnreadableValue.h"
#include "CommunicationLib/testing/FakeServerExchange.h"
#include "Http/HTTPCacheHandler.h"
#include "Logging/testing/LogRecorder.h"
#include "Message/DataWaitMessageBase.h"
#include "Message/MessageSync.h"
#include "OEMInterface/testing/HostLog.h"

namespace Zuno {
namespace {

using Command::HttpRequest;
using Command::HttpResponse;
using Net::testing::FakeServerRequest;
using Status = Poco::Net::HTTPResponse;

// What the operations saw, and what the test has them answer.
struct Script
{
  // Guards calls and threads, which the data thread writes and the test thread reads.
  std::mutex mutex;
  std::vector<std::string> calls;
  std::vector<Poco::Thread::TID> threads;
  // The default answer is 200 with the object {"value":1} wrapped in a ResponseObject; the ETag
  // test reads it back under "data". Tests assign their own answer before handling a request.
  std::function<HttpResponse::HTTPStatus(const HttpRequest&, HttpResponse&)> answer = [](const HttpRequest&,
                                                                                         HttpResponse& response) {
    Poco::JSON::Object::Ptr data(new Poco::JSON::Object());
    data->set("value", 1);
    response.setDataFromObject(Command::ResponseObject(data));
    return Status::HTTP_OK;
  };
};

class ScriptedHandler : public HttpRequestHandlerBase
{
public:
  // The script is held by reference and must outlive the handler.
  ScriptedHandler(Util::MessageSync& sync, Script& script) : HttpRequestHandlerBase(sync), m_script(script) {}

  // All four overrides ignore the URI and path segments and differ only in the name they record.
  HTTPStatus processGetRequest(const HttpRequest& request, HttpResponse& response, const Poco::URI&,
                               const std::vector<std::string>&) const override
  {
    return call("GET", request, response);
  }
  HTTPStatus processHeadRequest(const HttpRequest& request, HttpResponse& response, const Poco::URI&,
                                const std::vector<std::string>&) const override
  {
    return call("HEAD", request, response);
  }
  HTTPStatus processPostRequest(const HttpRequest& request, HttpResponse& response, const Poco::URI&,
                                const std::vector<std::string>&) const override
  {
    return call("POST", request, response);
  }
  HTTPStatus processDeleteRequest(const HttpRequest& request, HttpResponse& response, const Poco::URI&,
                                  const std::vector<std::string>&) const override
  {
    return call("DELETE", request, response);
  }

private:
  // The call is recorded under the lock, and the answer then runs without it.
  HTTPStatus call(const std::string& name, const HttpRequest& request, HttpResponse& response) const
  {
    {
      std::lock_guard<std::mutex> lock(m_script.mutex);
      m_script.calls.push_back(name + " body=" + request.getMessage());
      m_script.threads.push_back(Poco::Thread::currentTid());
    }
    return m_script.answer(request, response);
  }

  Script& m_script;
};

// Holds the data thread until opened.
class HoldingMessage : public Util::DataWaitMessageBase
{
public:
  // The base gets no target; processData runs on the data thread and stays in gate.pass() until
  // the gate opens, so every later message waits behind it.
  explicit HoldingMessage(OEMInterface::testing::Gate& gate) : Util::DataWaitMessageBase(nullptr), m_gate(gate) {}
  void processData() override { m_gate.pass(); }

private:
  OEMInterface::testing::Gate& m_gate;
};

class HttpRequestHandlerBaseTest : public ::testing::Test
{
protected:
  // sync is declared last, so it is destroyed first, before the gate, the script and the log that
  // its worker uses.
  void SetUp() override { sync.start(); }

  /// Handles the request from a server thread of its own, as the HTTP server does.
  void handle(FakeServerRequest& request)
  {
    // A new handler per request, and the join keeps the captured handler and request alive until
    // the answer is done.
    ScriptedHandler handler(sync, script);
    std::thread server([&] { handler.handleRequest(request, request.fakeResponse()); });
    server.join();
  }

  static Poco::JSON::Object::Ptr json(const std::string& text)
  {
    return Poco::JSON::Parser().parse(text).extract<Poco::JSON::Object::Ptr>();
  }

  // Returns a copy taken under the lock, because the data thread may still be appending.
  std::vector<std::string> calls()
  {
    std::lock_guard<std::mutex> lock(script.mutex);
    return script.calls;
  }

  void holdDataThread()
  {
    // Waiting until the gate is held ensures the data thread is inside processData before the test
    // goes on.
    ASSERT_TRUE(sync.enqueueDataMessage(new HoldingMessage(gate), Util::MESSAGE_PRIO_DATA));
    ASSERT_TRUE(gate.waitUntilHeld());
  }

  testing::LogRecorder log;
  Script script;
  OEMInterface::testing::Gate gate;
  Util::MessageSync sync;
};

TEST_F(HttpRequestHandlerBaseTest, EachMethodReachesItsOperationOnTheDataThreadAndOnlyPostSeesTheBody)
{
  // Each method and the call it should record; only POST's entry carries the body.
  const struct
  {
    const char* method;
    const char* call;
  } cases[] = {{"GET", "GET body="},
               {"HEAD", "HEAD body="},
               {"POST", "POST body={\"a\":1}"},
               {"DELETE", "DELETE body="}};
  for (const auto& c : cases)
  {
    // The same 7-byte body {"a":1} with a matching Content-Length goes with every method, yet only
    // POST passes it on.
    FakeServerRequest request(c.method, "/api/v1/svc/res", "{\"a\":1}");
    request.setContentLength(7);
    handle(request);
    EXPECT_EQ(200, request.fakeResponse().getStatus()) << c.method;
  }
  EXPECT_EQ((std::vector<std::string>{"GET body=", "HEAD body=", "POST body={\"a\":1}", "DELETE body="}), calls());
  // Every operation ran on the MessageSync worker, not on the server thread.
  for (const auto tid : script.threads)
  {
    EXPECT_EQ(sync.getWorkerTID(), tid);
  }
  // No client address is set here, and the request is logged with the peer [::1]:50000.
  EXPECT_TRUE(log.contains("Info: Request from [::1]:50000"));
}

TEST_F(HttpRequestHandlerBaseTest, TheDataThreadPreparesTheAnswerAndTheServerThreadSendsIt)
{
  for (const char* method : {"GET", "POST"})
  {
    FakeServerRequest request(method, "/api/v1/svc/res", "{}");
    request.setContentLength(2);
    // Records the serving thread's id so the sender of the single send can be checked against it.
    Poco::Thread::TID server{};
    ScriptedHandler handler(sync, script);
    std::thread serving([&] {
      server = Poco::Thread::currentTid();
      handler.handleRequest(request, request.fakeResponse());
    });
    serving.join();
    EXPECT_EQ(200, request.fakeResponse().getStatus()) << method;
    EXPECT_EQ(1, request.fakeResponse().sendCount()) << method;
    EXPECT_EQ(server, request.fakeResponse().senderTid()) << method;
  }
}

TEST_F(HttpRequestHandlerBaseTest, MethodsWithoutAnOperationGet405WithTheDefaultBody)
{
  // These methods have no override, so the base answers 405 with its default JSON body and no
  // operation runs.
  for (const char* method : {"PUT", "PATCH", "TRACE"})
  {
    FakeServerRequest request(method, "/api/v1/svc/res", "{}");
    handle(request);
    EXPECT_EQ(405, request.fakeResponse().getStatus()) << method;
    EXPECT_EQ("method not allowed", json(request.fakeResponse().body())->getValue<std::string>("message")) << method;
  }
  EXPECT_TRUE(calls().empty());
}

TEST_F(HttpRequestHandlerBaseTest, APreflightIsAnsweredByCorsAlone)
{
  // A preflight with Origin and Access-Control-Request-Method gets 200 and the allowed-methods
  // header, without running an operation or logging the request.
  FakeServerRequest request("OPTIONS", "/api/v1/svc/res");
  request.set("Origin", "https://hmi.example");
  request.set("Access-Control-Request-Method", "POST");
  handle(request);

  EXPECT_EQ(200, request.fakeResponse().getStatus());
  EXPECT_EQ("GET, HEAD, POST, DELETE, OPTIONS, PATCH", request.fakeResponse().get("Access-Control-Allow-Methods"));
  EXPECT_TRUE(calls().empty());
  EXPECT_FALSE(log.contains("Info: Request from [::1]:50000"));
}

TEST_F(HttpRequestHandlerBaseTest, IfNoneMatchOnAnyMethodButGetAndHeadIsRefusedWith412WithoutABody)
{
  // Each of the three refused requests logs the warning once, which gives the count of 3.
  for (const char* method : {"POST", "PUT", "DELETE"})
  {
    FakeServerRequest request(method, "/api/v1/svc/res", "{\"a\":1}");
    request.set("If-None-Match", "1");
    handle(request);
    EXPECT_EQ(412, request.fakeResponse().getStatus()) << method;
    EXPECT_EQ("", request.fakeResponse().body()) << method;
    EXPECT_EQ(0, request.fakeResponse().getContentLength()) << method;
  }
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(3u, log.count("Warning: HTTP Cache Requests are only allowed for GET and HEAD requests."));
}

TEST_F(HttpRequestHandlerBaseTest, GetRevalidatesWithItsETagAndHeadSendsTheLengthWithoutTheBody)
{
  // The first GET supplies the tag; the same tag then gives 304 with no body, and a tag that does
  // not match gives 200 with the same tag again.
  FakeServerRequest first("GET", "/api/v1/svc/res");
  handle(first);
  const std::string etag = first.fakeResponse().get("ETag");
  ASSERT_FALSE(etag.empty());
  EXPECT_EQ(1, json(first.fakeResponse().body())->getObject("data")->getValue<int>("value"));

  FakeServerRequest again("GET", "/api/v1/svc/res");
  again.set("If-None-Match", etag);
  handle(again);
  EXPECT_EQ(304, again.fakeResponse().getStatus());
  EXPECT_EQ("", again.fakeResponse().body());
  EXPECT_TRUE(log.waitFor("Trace: HTTP Response:\t{"));

  FakeServerRequest other("GET", "/api/v1/svc/res");
  other.set("If-None-Match", "12345");
  handle(other);
  EXPECT_EQ(200, other.fakeResponse().getStatus());
  EXPECT_EQ(etag, other.fakeResponse().get("ETag"));

  // HEAD is placed between two GETs so its Content-Length can be bounded by their body sizes.
  FakeServerRequest head("HEAD", "/api/v1/svc/res");
  handle(head);
  FakeServerRequest after("GET", "/api/v1/svc/res");
  handle(after);
  EXPECT_EQ(200, head.fakeResponse().getStatus());
  EXPECT_EQ(etag, head.fakeResponse().get("ETag"));
  // The answer's timestamp counts milliseconds since the process started, so its digits may grow
  // between two answers: the length of the body HEAD leaves out lies between the GETs around it.
  EXPECT_LE(static_cast<std::streamsize>(other.fakeResponse().body().size()), head.fakeResponse().getContentLength());
  EXPECT_GE(static_cast<std::streamsize>(after.fakeResponse().body().size()), head.fakeResponse().getContentLength());
  EXPECT_EQ("", head.fakeResponse().body());
}

// Collections answer without "timestamp": their tag is taken from the bytes that are sent, for
// coded bodies from the bytes before the coding.
TEST_F(HttpRequestHandlerBaseTest, AnAnswerWithoutTimestampIsTaggedByItsUncodedBodyCodedOrNot)
{
  // The answer is set without a ResponseObject, so the body is exactly the 12 bytes {"data":"x"}
  // and its tag is calculateETag of that text.
  script.answer = [](const HttpRequest&, HttpResponse& response) {
    Poco::JSON::Object::Ptr body(new Poco::JSON::Object());
    body->set("data", "x");
    response.setDataFromObject(body);
    return Status::HTTP_OK;
  };
  const std::string body = "{\"data\":\"x\"}";
  const std::string tag = std::to_string(Net::HTTPCacheHandler::calculateETag(body));

  FakeServerRequest plain("GET", "/api/v1/svc/res");
  handle(plain);
  EXPECT_EQ(body, plain.fakeResponse().body());
  EXPECT_EQ(tag, plain.fakeResponse().get("ETag"));

  FakeServerRequest coded("GET", "/api/v1/svc/res");
  // With gzip accepted, the body is coded but keeps the tag of the uncoded text; inflating it
  // gives the original body back.
  coded.set("Accept-Encoding", "gzip");
  handle(coded);
  EXPECT_EQ("gzip", coded.fakeResponse().get("Content-Encoding"));
  EXPECT_EQ(tag, coded.fakeResponse().get("ETag"));
  std::istringstream zipped(coded.fakeResponse().body());
  Poco::InflatingInputStream inflated(zipped, Poco::InflatingStreamBuf::STREAM_GZIP);
  EXPECT_EQ(body, std::string(std::istreambuf_iterator<char>(inflated), {}));

  FakeServerRequest head("HEAD", "/api/v1/svc/res");
  handle(head);
  EXPECT_EQ(tag, head.fakeResponse().get("ETag"));
  EXPECT_EQ("", head.fakeResponse().body());
  // HEAD reports the 12-byte uncoded length and sends no body.
  EXPECT_EQ(static_cast<std::streamsize>(body.size()), head.fakeResponse().getContentLength());

  FakeServerRequest again("GET", "/api/v1/svc/res");
  again.set("If-None-Match", tag);
  handle(again);
  EXPECT_EQ(304, again.fakeResponse().getStatus());
  EXPECT_EQ("", again.fakeResponse().body());
}

TEST_F(HttpRequestHandlerBaseTest, MalformedUrisAre400AndTooLargeBodies413WithoutCallingAnOperation)
{
  // %zz is not a valid percent escape, so the URI fails to parse: 400 with a message, and a
  // warning.
  FakeServerRequest malformed("GET", "/api/v1/%zz");
  handle(malformed);
  EXPECT_EQ(400, malformed.fakeResponse().getStatus());
  EXPECT_EQ("wrong URI syntax", json(malformed.fakeResponse().body())->getValue<std::string>("message"));
  EXPECT_TRUE(log.contains("Warning: Failed to parse URI (/api/v1/%zz)"));

  // One byte over MAX_BODY_SIZE, declared in Content-Length as well, gives 413 before any
  // operation runs.
  FakeServerRequest large("POST", "/api/v1/svc/res", std::string(HttpRequest::MAX_BODY_SIZE + 1, 'x'));
  large.setContentLength(HttpRequest::MAX_BODY_SIZE + 1);
  handle(large);
  EXPECT_EQ(413, large.fakeResponse().getStatus());
  EXPECT_TRUE(calls().empty());
}

TEST_F(HttpRequestHandlerBaseTest, FailuresGetTheDefaultErrorBodyUnlessTheOperationSetContent)
{
  // Each case gives an answer, its expected status, the exact body, and a log line to look for, or
  // nullptr to skip that check.
  const struct
  {
    const char* name;
    std::function<HttpResponse::HTTPStatus(const HttpRequest&, HttpResponse&)> answer;
    int status;
    const char* body;
    const char* logged;
  } cases[] = {
    {"throws",
     [](const HttpRequest&, HttpResponse&) -> HttpResponse::HTTPStatus { throw std::runtime_error("broken"); }, 500,
     R"({"code":500,"message":"internal processing error","status":"error"})",
     "Error: Error in processRequest. Message: broken"},
    {"not found", [](const HttpRequest&, HttpResponse&) { return Status::HTTP_NOT_FOUND; }, 404,
     R"({"code":404,"message":"element not found","status":"error"})", nullptr},
    // The request's search over an answer with a value it cannot read, as a database's query
    // runs it: what the request selects is unknown, and its client is told which search.
    {"search fails",
     [](const HttpRequest& request, HttpResponse&) {
       // Filtering by the request's query name=lamp meets an unreadable value; the handler answers
       // 400 naming that search.
       Poco::JSON::Object::Ptr element(new Poco::JSON::Object());
       element->set("name", Poco::Dynamic::Var(testing::UnreadableValue()));
       Poco::JSON::Array elements;
       elements.add(element);
       Poco::JSON::Array out;
       Command::QueryFilterJSON::filterJSONArrayByQuery(elements, request, out);
       return Status::HTTP_OK;
     },
     400, R"({"code":400,"message":"The search name=lamp could not be completed","status":"error"})",
     "Warning: The search name=lamp could not be completed"},
    {"own text",
     [](const HttpRequest&, HttpResponse& response) {
       // Content set by the operation is sent as it is with its status, in place of the default
       // error body.
       response.setDataFromText("refused", "text/plain");
       return Status::HTTP_CONFLICT;
     },
     409, "refused", nullptr},
  };
  for (const auto& c : cases)
  {
    script.answer = c.answer;
    FakeServerRequest request("GET", "/api/v1/svc/res?name=lamp");
    handle(request);
    EXPECT_EQ(c.status, request.fakeResponse().getStatus()) << c.name;
    EXPECT_EQ(c.body, request.fakeResponse().body()) << c.name;
    // A nullptr log entry means the case checks no log line.
    if (c.logged != nullptr)
    {
      EXPECT_TRUE(log.contains(c.logged)) << c.name;
    }
  }
}

TEST_F(HttpRequestHandlerBaseTest, AWriteSucceedingWithoutContentGetsTheSharedSuccessBodyAndKeepsItsLocation)
{
  // No content is set, so 201 gets the shared success body with status "ok", and response.location
  // becomes the Location header.
  script.answer = [](const HttpRequest&, HttpResponse& response) {
    response.location = "/svc/res/4f1c7c0e-2b7a-4f5e-9a3c-0d2b6f1e8a11";
    return Status::HTTP_CREATED;
  };
  FakeServerRequest request("POST", "/api/v1/svc/res", "{}");
  handle(request);

  EXPECT_EQ(201, request.fakeResponse().getStatus());
  EXPECT_EQ("ok", json(request.fakeResponse().body())->getValue<std::string>("status"));
  EXPECT_EQ("/svc/res/4f1c7c0e-2b7a-4f5e-9a3c-0d2b6f1e8a11", request.fakeResponse().get("Location"));
}

TEST_F(HttpRequestHandlerBaseTest, WritesFromPeersOffThisMachineAre403AndReadsAreServed)
{
  // The peer fd00::1 is not this machine; even with an Authorization header its POST and DELETE
  // get 403 while GET is served.
  for (const char* method : {"POST", "DELETE", "GET"})
  {
    FakeServerRequest request(method, "/api/v1/svc/res", "{}");
    request.setContentLength(2);
    // Keep-alive starts on, so turning it off shows that the refused writes close the connection.
    request.fakeResponse().setKeepAlive(true);
    request.setClientAddress(Poco::Net::SocketAddress("[fd00::1]:50000"));
    request.set("Authorization", "Bearer anything");
    handle(request);
    const bool read = std::string(method) == "GET";
    EXPECT_EQ(read ? 200 : 403, request.fakeResponse().getStatus()) << method;
    // A refused write's body is not read: the connection closes after the answer.
    EXPECT_EQ(read, request.stream().peek() == std::istream::traits_type::eof()) << method;
    EXPECT_EQ(read, request.fakeResponse().getKeepAlive()) << method;
  }
  EXPECT_EQ((std::vector<std::string>{"GET body="}), calls());
  // Only the two refused writes are logged.
  EXPECT_EQ(2u, log.count("Warning: Access refused for [fd00::1]:50000"));
}

TEST_F(HttpRequestHandlerBaseTest, RequestsTheDataThreadDoesNotProcessAre503)
{
  // With these limits, the held data thread and one more queued message make the request's message
  // overflow, so it gets 503 with the overflow message.
  sync.setQueueLimits(1, 0);
  holdDataThread();
  ASSERT_TRUE(sync.enqueueDataMessage(new HoldingMessage(gate), Util::MESSAGE_PRIO_DATA));
  FakeServerRequest overflow("GET", "/api/v1/svc/res");
  handle(overflow);
  EXPECT_EQ(503, overflow.fakeResponse().getStatus());
  EXPECT_EQ("message data queue overflow", json(overflow.fakeResponse().body())->getValue<std::string>("message"));

  // Queued before the stop, released unprocessed by it: answered when its sender wakes.
  // The marks off again: the flag falls with the queue at its one message.
  sync.setQueueLimits(0, 1);
  // The second HoldingMessage, these seven messages and the request make nine queued messages, the
  // size the log is waited for.
  for (int i = 0; i < 7; ++i)
  {
    ASSERT_TRUE(sync.enqueueDataMessage(new Util::DataWaitMessageBase(nullptr), Util::MESSAGE_PRIO_DATA));
  }
  FakeServerRequest waiting("GET", "/api/v1/svc/res");
  ScriptedHandler handler(sync, script);
  std::thread server([&] { handler.handleRequest(waiting, waiting.fakeResponse()); });
  // The request is the ninth queued message.
  ASSERT_TRUE(log.waitFor("Message queue size increased to: 9"));
  // Stopping first and then opening the gate releases the queued messages unprocessed, and the
  // waiting server thread answers 503.
  sync.stop();
  gate.open();
  server.join();
  EXPECT_EQ(503, waiting.fakeResponse().getStatus());
  EXPECT_EQ("service unavailable", json(waiting.fakeResponse().body())->getValue<std::string>("message"));

  FakeServerRequest refused("GET", "/api/v1/svc/res");
  // Once the sync is stopped, nothing can be queued, so the request gets 503 and a warning; no
  // operation ran at any point in this test.
  handle(refused);
  EXPECT_EQ(503, refused.fakeResponse().getStatus());
  EXPECT_TRUE(log.contains("Warning: handleRequest Could not enqueue message!"));
  EXPECT_TRUE(calls().empty());
}

TEST_F(HttpRequestHandlerBaseTest, ARequestTheDataThreadDoesNotTakeWithinTheLimitIs503AndNeverProcessed)
{
  holdDataThread();
  {
    // Handler, request and response go with the server thread, before the data thread is free.
    FakeServerRequest late("POST", "/api/v1/svc/res", "{}");
    late.setContentLength(2);
    ScriptedHandler handler(sync, script);
    // The data thread is held, so the 50 ms wait runs out and the server thread answers 503 on its
    // own.
    handler.setDataWaitLimit(std::chrono::milliseconds(50));
    std::thread server([&] { handler.handleRequest(late, late.fakeResponse()); });
    server.join();
    EXPECT_EQ(503, late.fakeResponse().getStatus());
    EXPECT_EQ("service unavailable", json(late.fakeResponse().body())->getValue<std::string>("message"));
    EXPECT_TRUE(log.contains("Warning: handleRequest No answer of the data thread within 50 ms!"));
  }
  // Opening the gate only after the block has ended means the late request's objects are already
  // gone; the recorded calls show that only the next GET ran.
  gate.open();
  FakeServerRequest next("GET", "/api/v1/svc/res");
  handle(next);
  EXPECT_EQ(200, next.fakeResponse().getStatus());
  EXPECT_EQ((std::vector<std::string>{"GET body="}), calls());
}

TEST_F(HttpRequestHandlerBaseTest, BodiesThatCannotBeReadAreRefusedWithoutCallingAnOperation)
{
  FakeServerRequest undecodable("POST", "/api/v1/svc/res", "not deflated at all");
  // A deflate-coded body that does not inflate gives 400 and closes the connection; 19 is the
  // length of its text.
  undecodable.setContentLength(19);
  undecodable.set("Content-Encoding", "deflate");
  handle(undecodable);
  EXPECT_EQ(400, undecodable.fakeResponse().getStatus());
  EXPECT_EQ("invalid request", json(undecodable.fakeResponse().body())->getValue<std::string>("message"));
  EXPECT_FALSE(undecodable.fakeResponse().getKeepAlive());

  // Ended before its declared length: its client is gone, nobody is answered.
  FakeServerRequest cut("POST", "/api/v1/svc/res", "{}");
  // Only 2 of the 20 declared bytes arrive, so no answer is sent and no operation runs.
  cut.setContentLength(20);
  handle(cut);
  EXPECT_FALSE(cut.fakeResponse().sent());
  EXPECT_TRUE(calls().empty());
}

TEST_F(HttpRequestHandlerBaseTest, AnAnswerThatFailsOnTheDataThreadIsAnswered500ByTheWaitingServerThread)
{
  script.answer = [](const HttpRequest&, HttpResponse& response) {
    // An entity tag cannot be made of a time stamp that is no number.
    Poco::JSON::Object::Ptr body(new Poco::JSON::Object());
    // The non-numeric timestamp makes the answer fail on the data thread; the server thread still
    // sends exactly one answer, a 500, and the worker logs the error.
    body->set("timestamp", "not a number");
    response.setDataFromObject(body);
    return Status::HTTP_OK;
  };
  FakeServerRequest request("GET", "/api/v1/svc/res");
  handle(request);

  EXPECT_EQ(500, request.fakeResponse().getStatus());
  EXPECT_EQ(1, request.fakeResponse().sendCount());
  EXPECT_TRUE(log.waitFor("Error: virtual void Zuno::Util::DataMessageWorker::run(): "));
}

}  // namespace
}  // namespace Zuno
