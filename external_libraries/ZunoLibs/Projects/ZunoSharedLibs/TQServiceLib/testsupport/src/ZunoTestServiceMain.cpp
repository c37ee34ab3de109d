// zuno-test-service: one small web-interface service built in code (TestService) on
// [::1]:<port>, whose elements are written through the application's object API by commands on
// standard input, for tests that talk to it with real clients.
//
//   zuno-test-service --port N [--log-level fatal|...|trace]
//
// Commands, one per line; each is answered by one line on standard output:
//   create <resource> <json>   "create true" or "create false"
//   update <resource> <json>   "update true" or "update false"
//   delete <resource> <uuid>   "delete true" or "delete false"
//   stall                      holds the data thread; "stalled" once it is held
//   fill <n>                   queues n messages that do nothing; "filled <n>" (behind a held
//                              data thread the next queued request is then the (n+1)th, which
//                              the queue's fill-level line reports at 9)
//   release                    lets every held data-thread message go on; "released"
//   subscriptions [n]          "subscriptions <count>": the WebSocket subscriptions held; with n,
//                              once there are n of them (or after 10 s)
// Log lines go to standard output; "listening on [::1]:N" tells that the service admits
// connections. SIGTERM or SIGINT end it (exit code 0): the data queue closes first, so requests
// still waiting for the data thread are answered 503, then the server stops.

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <list>
#include <sstream>
#include <string>

#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/NumberParser.h>

#include "CommunicationLib/testing/ToolOptions.h"
#include "Message/DataMessageBase.h"
#include "OEMInterface/testing/HostLog.h"
#include "TQServiceJSONDataCache.h"
#include "TQServiceLib/testing/SubscriptionCount.h"
#include "TQServiceLib/testing/TestService.h"
#include "WebsocketSubsystem.h"

namespace {

using OEMInterface::testing::Gate;
using Zuno::TQService::testing::TestService;

// Passes its gate on the data thread: without a gate it does nothing.
class HoldingMessage : public Zuno::Util::DataMessageBase
{
public:
  explicit HoldingMessage(Gate* gate) : m_gate(gate) {}
  void processData() override
  {
    if (m_gate != nullptr)
    {
      m_gate->pass();
    }
  }

private:
  Gate* m_gate;
};

class Commands
{
public:
  /// The gates outlive the service, whose data thread may still pass one when it is released.
  Commands(TestService& service, std::list<Gate>& gates) : m_service(service), m_gates(gates) {}

  /// Follows the subscriptions of the started service; with null no longer.
  void follow(const Poco::SharedPtr<Zuno::Service::SubscriptionManager>& manager)
  {
    m_subscriptions.reset(manager ? new Zuno::TQService::testing::SubscriptionCount(manager) : nullptr);
  }

  /// Opens every gate, so that no held message keeps the data thread.
  void releaseAll()
  {
    for (auto& gate : m_gates)
    {
      gate.open();
    }
  }

  /// One command line; its answer line.
  std::string run(const std::string& line)
  {
    std::istringstream words(line);
    std::string command;
    std::string argument;
    words >> command >> argument;
    std::string rest;
    std::getline(words >> std::ws, rest);
    auto& cache = m_service.cache();
    if (command == "create" || command == "update")
    {
      const auto body = parseObject(rest);
      const bool done = body && (command == "create" ? cache.createXObjectByIPC(TestService::SERVICE, argument, body)
                                                     : cache.updateXObjectByIPC(TestService::SERVICE, argument, body));
      return command + (done ? " true" : " false");
    }
    if (command == "delete")
    {
      return command + (cache.deleteXObjectByIPC(TestService::SERVICE, argument, rest) ? " true" : " false");
    }
    if (command == "stall")
    {
      m_gates.emplace_back();
      return queue(&m_gates.back()) && m_gates.back().waitUntilHeld() ? "stalled" : "stall false";
    }
    if (command == "fill")
    {
      unsigned count = 0;
      bool filled = Poco::NumberParser::tryParseUnsigned(argument, count);
      for (unsigned i = 0; filled && i < count; ++i)
      {
        filled = queue(nullptr);
      }
      return filled ? "filled " + argument : "fill false";
    }
    if (command == "release")
    {
      releaseAll();
      return "released";
    }
    if (command == "subscriptions" && m_subscriptions)
    {
      unsigned expected = 0;
      return "subscriptions " + std::to_string(Poco::NumberParser::tryParseUnsigned(argument, expected)
                                                 ? m_subscriptions->waitFor(expected)
                                                 : m_subscriptions->now());
    }
    return "unknown command";
  }

private:
  static Poco::SharedPtr<Poco::JSON::Object> parseObject(const std::string& text)
  {
    try
    {
      return Poco::JSON::Parser().parse(text).extract<Poco::JSON::Object::Ptr>();
    }
    catch (const Poco::Exception&)
    {
      return nullptr;
    }
  }

  bool queue(Gate* gate)
  {
    return m_service.messageSync().enqueueDataMessage(new HoldingMessage(gate), Zuno::Util::MESSAGE_PRIO_DATA);
  }

  TestService& m_service;
  std::unique_ptr<Zuno::TQService::testing::SubscriptionCount> m_subscriptions;
  std::list<Gate>& m_gates;  // a list: the data thread holds on to its gate while others are added
};

// Reads command lines from standard input and answers them until a stop signal arrives.
void serve(int signals, Commands& commands)
{
  pollfd watched[2] = {{signals, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  std::string pending;
  while (true)
  {
    if (poll(watched, 2, -1) < 0)
    {
      continue;
    }
    if (watched[0].revents != 0)
    {
      return;
    }
    if (watched[1].revents == 0)
    {
      continue;
    }
    char chunk[4096];
    const ssize_t count = read(STDIN_FILENO, chunk, sizeof(chunk));
    if (count <= 0)
    {
      watched[1].fd = -1;  // standard input closed: only a signal ends the service now
      continue;
    }
    pending.append(chunk, static_cast<std::size_t>(count));
    for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n'))
    {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (!line.empty())
      {
        std::cout << commands.run(line) << std::endl;
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv)
{
  Zuno::Net::testing::ToolOptions options;
  if (!options.parse(argc, argv, {}))
  {
    std::cerr << "usage: zuno-test-service --port N [--log-level LEVEL]" << std::endl;
    return 2;
  }
  // The stop signals arrive as readable data on a descriptor; every thread inherits the mask.
  const sigset_t stopSignals = Zuno::Net::testing::blockStopSignals();
  const int signals = signalfd(-1, &stopSignals, SFD_CLOEXEC);
  if (signals < 0)
  {
    std::cerr << "cannot receive signals" << std::endl;
    return 1;
  }

  int code = 0;
  try
  {
    options.logToStandardOutput("zuno-test-service");
    std::list<Gate> gates;
    TestService service(static_cast<std::uint16_t>(options.port));
    Commands commands(service, gates);
    if (!service.startup())
    {
      std::cout << "cannot listen on [::1]:" << options.port << std::endl;
      code = 1;
    }
    else
    {
      std::cout << "listening on [::1]:" << options.port << std::endl;
      commands.follow(service.websocketSubsystem()->subscriptionManager());
      serve(signals, commands);
      commands.follow(nullptr);
      // Closed before a held data thread goes on, so what waits behind it is released
      // unprocessed.
      service.messageSync().stop();
      commands.releaseAll();
      code = service.shutdown() ? 0 : 1;
    }
  }
  catch (const Poco::Exception& exception)
  {
    std::cerr << exception.displayText() << std::endl;
    code = 1;
  }
  close(signals);
  return code;
}
