// An HTTP GET of one element of the test service, answered through the data thread (the
// service's request handler: the server thread queues the request and waits) beside the same
// GET answered by the same handling code on the server thread itself. One keep-alive client
// connection on [::1], so the two differ only in the hand-over to the data thread and back.

#include <cstdint>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/NullStream.h>
#include <Poco/StreamCopier.h>

#include "CommunicationLib/testing/LoopbackPort.h"
#include "Http/HTTPServerFactory.h"
#include "HttpRequestHandler.h"
#include "Logging/Log.h"
#include "RequestHandlerFactory.h"
#include "TQServiceJSONDataCache.h"
#include "TQServiceLib/testing/TestService.h"

namespace {

using Zuno::TQService::testing::TestService;

const std::string ELEMENT = "4f1c7c0e-2b7a-4f5e-9a3c-0d2b6f1e8a11";

// The service's handler with the hand-over to the data thread left out.
class ServerThreadHandler : public Zuno::TQService::HttpRequestHandler
{
public:
  using HttpRequestHandler::HttpRequestHandler;
  void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override
  {
    processRequestSync(request, response);
  }
};

class ServerThreadFactory : public Zuno::Net::RequestHandlerFactoryBase
{
public:
  explicit ServerThreadFactory(Zuno::Util::MessageSync& sync) : m_sync(sync) {}
  Poco::Net::HTTPRequestHandler* createHttpRequestHandler() override { return new ServerThreadHandler(m_sync); }

private:
  Zuno::Util::MessageSync& m_sync;
};

// The test service with one element, served by the given factory for the life of the object.
class Served
{
public:
  template <typename Factory>
  static std::unique_ptr<Served> with()
  {
    std::unique_ptr<Served> served(new Served());
    Zuno::Net::HTTPServerFactory::Parameter parameter;
    parameter.name = "HttpGetBench";
    parameter.port = served->m_service.port();
    parameter.localhostOnly = true;
    served->m_servers.reset(new Zuno::Net::HTTPServerFactory(parameter, new Factory(served->m_service.messageSync())));
    if (!served->m_servers->startup())
    {
      throw std::runtime_error("the server did not start");
    }
    return served;
  }
  ~Served() { m_servers->shutdown(); }

  std::uint16_t port() const { return m_service.port(); }

private:
  Served() : m_service(Zuno::Net::testing::freeLoopbackPort())
  {
    Poco::JSON::Object::Ptr body =
      Poco::JSON::Parser()
        .parse(R"({"id":")" + ELEMENT + R"(","speed":42,"label":"measured","tags":["a","b","c"]})")
        .extract<Poco::JSON::Object::Ptr>();
    if (!m_service.cache().createXObjectByIPC(TestService::SERVICE, TestService::THINGS, body))
    {
      throw std::runtime_error("the element was not created");
    }
  }

  TestService m_service;
  std::unique_ptr<Zuno::Net::HTTPServerFactory> m_servers;
};

void getRepeatedly(benchmark::State& state, std::uint16_t port)
{
  Poco::Net::HTTPClientSession session("::1", port);
  session.setKeepAlive(true);
  const std::string target = std::string("/api/v1/") + TestService::SERVICE + "/" + TestService::THINGS + "/" + ELEMENT;
  Poco::NullOutputStream discard;
  for (auto _ : state)
  {
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, target, Poco::Net::HTTPMessage::HTTP_1_1);
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::istream& body = session.receiveResponse(response);
    Poco::StreamCopier::copyStream(body, discard);
    if (response.getStatus() != Poco::Net::HTTPResponse::HTTP_OK)
    {
      state.SkipWithError("the GET was not answered 200");
      break;
    }
  }
}

void quiet()
{
  Logging::Log::SetLogLevel(Poco::Message::PRIO_WARNING, "HttpGetBench");
}

void BM_GetThroughTheDataThread(benchmark::State& state)
{
  quiet();
  const auto served = Served::with<Zuno::TQService::RequestHandlerFactory>();
  getRepeatedly(state, served->port());
}
BENCHMARK(BM_GetThroughTheDataThread)->UseRealTime();

void BM_GetOnTheServerThread(benchmark::State& state)
{
  quiet();
  const auto served = Served::with<ServerThreadFactory>();
  getRepeatedly(state, served->port());
}
BENCHMARK(BM_GetOnTheServerThread)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
