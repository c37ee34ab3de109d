#pragma once
// What the test tools (zuno-test-server, zuno-test-service) share: their command line, their
// log output and their stop signals.

#include <signal.h>

#include <iostream>
#include <map>
#include <set>
#include <string>

#include <Poco/AutoPtr.h>
#include <Poco/ConsoleChannel.h>
#include <Poco/Logger.h>
#include <Poco/NumberParser.h>

#include "Logging/CompoundLogChannel.h"
#include "Logging/Log.h"

namespace Zuno {
namespace Net {
namespace testing {

/// "--port N" (required, 1 to 65535), "--log-level LEVEL" (Poco's level names, default
/// information) and the tool's own "--name value" pairs.
struct ToolOptions
{
  unsigned port = 0;
  std::string level = "information";
  std::map<std::string, std::string> own;

  /// False for an option not in ownNames, a value missing or a port out of range.
  bool parse(int argc, char** argv, const std::set<std::string>& ownNames)
  {
    if (argc % 2 == 0)
    {
      return false;
    }
    for (int i = 1; i + 1 < argc; i += 2)
    {
      const std::string option = argv[i];
      const std::string value = argv[i + 1];
      if (option == "--port")
      {
        if (!Poco::NumberParser::tryParseUnsigned(value, port) || port == 0 || port > 65535)
        {
          return false;
        }
      }
      else if (option == "--log-level")
      {
        level = value;
      }
      else if (ownNames.count(option) != 0)
      {
        own[option] = value;
      }
      else
      {
        return false;
      }
    }
    return port != 0;
  }

  /// The libraries' log lines to standard output from the chosen level on.
  void logToStandardOutput(const std::string& component) const
  {
    Logging::Log::GetCompoundLogChannel()->addChannel(
      Poco::AutoPtr<Poco::Channel>(new Poco::ConsoleChannel(std::cout)));
    Logging::Log::SetLogLevel(static_cast<Poco::Message::Priority>(Poco::Logger::parseLevel(level)), component);
  }
};

/// SIGTERM and SIGINT blocked in the calling thread and every thread it starts later, to be
/// taken by sigwait or a signal descriptor; the set of them.
inline sigset_t blockStopSignals()
{
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  return stopSignals;
}

}  // namespace testing
}  // namespace Net
}  // namespace Zuno
