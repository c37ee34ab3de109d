// zuno-baseline-http-server: the least a Poco HTTP server does to answer GET with fixed bytes,
// the baseline the test server's GET is measured against (http_get_bench.sh).
//
//   zuno-baseline-http-server --port N --body FILE
//
// Same pool and connection settings as the web interface's servers. SIGTERM or SIGINT end it.

#include <signal.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/NumberParser.h>
#include <Poco/ThreadPool.h>

namespace {

class FixedBodyHandler : public Poco::Net::HTTPRequestHandler
{
public:
  explicit FixedBodyHandler(const std::string& body) : m_body(body) {}

  void handleRequest(Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse& response) override
  {
    response.setContentType("application/json; charset=utf-8");
    response.sendBuffer(m_body.data(), m_body.size());
  }

private:
  const std::string& m_body;
};

class FixedBodyFactory : public Poco::Net::HTTPRequestHandlerFactory
{
public:
  explicit FixedBodyFactory(std::string body) : m_body(std::move(body)) {}

  Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override
  {
    return new FixedBodyHandler(m_body);
  }

private:
  const std::string m_body;
};

}  // namespace

int main(int argc, char** argv)
{
  unsigned port = 0;
  std::string body;
  for (int i = 1; i + 1 < argc; i += 2)
  {
    const std::string option = argv[i];
    if (option == "--port" && Poco::NumberParser::tryParseUnsigned(argv[i + 1], port))
    {
      continue;
    }
    if (option == "--body")
    {
      std::ifstream file(argv[i + 1], std::ios::binary);
      std::ostringstream text;
      text << file.rdbuf();
      body = text.str();
      continue;
    }
    std::cerr << "usage: zuno-baseline-http-server --port N --body FILE" << std::endl;
    return 2;
  }

  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  Poco::ThreadPool pool("baseline", 2, 200, 60);
  Poco::Net::HTTPServerParams::Ptr params(new Poco::Net::HTTPServerParams());
  params->setKeepAliveTimeout(Poco::Timespan(60, 0));
  params->setMaxKeepAliveRequests(0);
  params->setMaxThreads(200);
  Poco::Net::ServerSocket socket;
  socket.bind(Poco::Net::SocketAddress("::1", static_cast<Poco::UInt16>(port)), true, false);
  socket.listen(64);
  Poco::Net::HTTPServer server(new FixedBodyFactory(body), pool, socket, params);
  server.start();
  std::cout << "listening on [::1]:" << port << std::endl;

  int signal = 0;
  sigwait(&stopSignals, &signal);
  server.stopAll(true);
  return 0;
}
