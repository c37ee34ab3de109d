// zuno-fake-service-registry: the fake local service registry on [::1]:<port> (80 by default),
// for end-to-end tests; it refuses to listen unless the network is a namespace of its own.
//
//   zuno-fake-service-registry [--port N]
//
// Standard output: "listening on [::1]:N" once it listens, then one line "request <json>" per
// request with its answer (RegistryRequest::toJson). Standard input takes one command a line,
// each acknowledged by a line "done <command>":
//   drop <id>                      the registry forgets the entry
//   fail <METHOD|*> <target|*> <status>  answer those requests with the status from now on
//   clear                          answer every request as a registry does again
// SIGTERM or SIGINT end it (exit code 0).

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <Poco/Exception.h>
#include <Poco/NumberParser.h>

#include "ServiceLib/testing/FakeServiceRegistry.h"
#include "Util/testing/StopSignals.h"

namespace {

std::mutex outputMutex;

void say(const std::string& line)
{
  std::lock_guard<std::mutex> lock(outputMutex);
  std::cout << line << std::endl;
}

void runCommands(Zuno::Service::testing::FakeServiceRegistry& registry)
{
  std::string line;
  while (std::getline(std::cin, line))
  {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "drop")
    {
      std::string id;
      words >> id;
      registry.dropEntry(id);
    }
    else if (command == "fail")
    {
      std::string method;
      std::string target;
      int status = 0;
      words >> method >> target >> status;
      registry.setFailure(method, target, status);
    }
    else if (command == "clear")
    {
      registry.clearFailures();
    }
    else
    {
      say("unknown command " + line);
      continue;
    }
    say("done " + line);
  }
}

}  // namespace

int main(int argc, char** argv)
{
  unsigned port = Zuno::ServiceRegistryConnection::PORT;
  if (argc == 3 && std::string(argv[1]) == "--port")
  {
    if (!Poco::NumberParser::tryParseUnsigned(argv[2], port) || port == 0 || port > 65535)
    {
      std::cerr << "usage: zuno-fake-service-registry [--port N]" << std::endl;
      return 2;
    }
  }
  else if (argc != 1)
  {
    std::cerr << "usage: zuno-fake-service-registry [--port N]" << std::endl;
    return 2;
  }

  const sigset_t stopSignals = Zuno::testing::blockStopSignals();

  Zuno::Service::testing::FakeServiceRegistry registry(static_cast<std::uint16_t>(port));
  registry.setObserver([](const Zuno::Service::testing::RegistryRequest& request) { say("request " + request.toJson()); });
  try
  {
    registry.start();
  }
  catch (const Poco::Exception& exception)
  {
    std::cerr << exception.displayText() << std::endl;
    return 1;
  }
  say("listening on [::1]:" + std::to_string(port));
  std::thread(runCommands, std::ref(registry)).detach();

  Zuno::testing::waitForStopSignal(stopSignals);
  registry.stop();
  std::cout.flush();
  // The command reader may still wait on standard input: end without running destructors.
  std::_Exit(0);
}
