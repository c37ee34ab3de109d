// zuno-test-server: serves a script on [::1]:<port> through the web interface's HTTP transport,
// for tests that talk to it with real clients.
//
//   zuno-test-server --port N [--script FILE] [--log-level fatal|...|trace] [--websocket-ping-timeout MS]
//                    [--per-peer-limit N]
//
// FILE holds a JSON object mapping paths without the API prefix to their data; without one a
// small built-in script is served. WebSocket upgrades are served as ScriptedWebsocketService
// says; with MS, connections are pinged after MS milliseconds without incoming frames (instead
// of 60 s); with N, one client address may hold N connections (instead of 64). Log lines go to
// standard output; "listening on [::1]:N" tells that the server admits connections. SIGTERM or SIGINT end it (exit code 0).

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <Poco/Exception.h>
#include <Poco/NumberParser.h>

#include "CommunicationLib/testing/ScriptedRequestHandlerFactory.h"
#include "CommunicationLib/testing/ScriptedServer.h"
#include "CommunicationLib/testing/ScriptedWebsocketService.h"
#include "CommunicationLib/testing/ToolOptions.h"

namespace {

const char* const BUILT_IN_SCRIPT = R"({
  "/svc/res": [
    {"id": "4f1c7c0e-2b7a-4f5e-9a3c-0d2b6f1e8a11", "name": "first", "uri": "/svc/res/4f1c7c0e-2b7a-4f5e-9a3c-0d2b6f1e8a11", "value": 1},
    {"id": "9b2d5e7a-3c4f-4a1b-8e6d-1f2a3b4c5d6e", "name": "second", "uri": "/svc/res/9b2d5e7a-3c4f-4a1b-8e6d-1f2a3b4c5d6e", "value": 2}
  ],
  "/svc/res/4f1c7c0e-2b7a-4f5e-9a3c-0d2b6f1e8a11":
    {"id": "4f1c7c0e-2b7a-4f5e-9a3c-0d2b6f1e8a11", "name": "first", "uri": "/svc/res/4f1c7c0e-2b7a-4f5e-9a3c-0d2b6f1e8a11", "value": 1}
})";

int usage()
{
  std::cerr << "usage: zuno-test-server --port N [--script FILE] [--log-level LEVEL] [--websocket-ping-timeout MS]"
               " [--per-peer-limit N]"
            << std::endl;
  return 2;
}

}  // namespace

int main(int argc, char** argv)
{
  Zuno::Net::testing::ToolOptions options;
  unsigned pingTimeoutMs = 0;
  Zuno::Net::testing::ScriptedServer::Settings settings;
  if (!options.parse(argc, argv, {"--script", "--websocket-ping-timeout", "--per-peer-limit"}) ||
      (options.own.count("--websocket-ping-timeout") != 0 &&
       !Poco::NumberParser::tryParseUnsigned(options.own["--websocket-ping-timeout"], pingTimeoutMs)) ||
      (options.own.count("--per-peer-limit") != 0 &&
       !Poco::NumberParser::tryParseUnsigned(options.own["--per-peer-limit"], settings.limits.maxConnectionCountPerPeer)))
  {
    return usage();
  }
  std::string scriptText = BUILT_IN_SCRIPT;
  if (options.own.count("--script") != 0)
  {
    std::ifstream file(options.own["--script"]);
    std::ostringstream text;
    text << file.rdbuf();
    if (!file)
    {
      std::cerr << "cannot read " << options.own["--script"] << std::endl;
      return 2;
    }
    scriptText = text.str();
  }
  const unsigned port = options.port;

  // Signals are taken by sigwait below; the server's threads inherit the blocked mask.
  const sigset_t stopSignals = Zuno::Net::testing::blockStopSignals();

  try
  {
    options.logToStandardOutput("zuno-test-server");

    Zuno::Net::testing::ScriptedWebsocketService websockets;
    Poco::SharedPtr<Poco::Net::HTTPRequestHandlerFactory> handlers(new Zuno::Net::testing::ScriptedRequestHandlerFactory(
      Zuno::Net::testing::Script::fromJson(scriptText), static_cast<long>(pingTimeoutMs)));
    Zuno::Net::testing::ScriptedServer server(static_cast<std::uint16_t>(port), handlers, settings);
    if (!server.start())
    {
      std::cout << "cannot listen on [::1]:" << port << std::endl;
      return 1;
    }
    std::cout << "listening on [::1]:" << port << std::endl;

    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
  }
  catch (const Poco::Exception& exception)
  {
    std::cerr << exception.displayText() << std::endl;
    return 1;
  }
  return 0;
}
