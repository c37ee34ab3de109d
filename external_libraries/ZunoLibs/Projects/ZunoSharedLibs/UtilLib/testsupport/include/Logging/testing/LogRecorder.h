#pragma once
// Records the lines of the libraries' logging facade for one test (each test case runs in a
// process of its own, so the facade's process-wide state is fresh).

#include <string>
#include <vector>

#include <Poco/AutoPtr.h>
#include <gtest/gtest.h>

#include "Logging/CompoundLogChannel.h"
#include "Logging/Log.h"
#include "Logging/testing/RecordingChannel.h"

namespace Zuno {
namespace testing {

class LogRecorder
{
public:
  LogRecorder()
  {
    Logging::Log::SetLogLevel(Poco::Message::PRIO_TRACE, "");
    Logging::Log::GetCompoundLogChannel()->addChannel(m_channel);
  }

  /// The lines after their time prefix, starting at the level word.
  std::vector<std::string> lines() const
  {
    std::vector<std::string> result;
    for (const auto& text : m_channel->texts())
    {
      const auto start = text.find(' ');
      result.push_back(start == std::string::npos ? text : text.substr(start + 1));
    }
    return result;
  }

  bool contains(const std::string& line) const
  {
    for (const auto& text : lines())
    {
      if (text == line)
      {
        return true;
      }
    }
    return false;
  }

  void clear() { m_channel->clear(); }

private:
  Poco::AutoPtr<Logging::testing::RecordingChannel> m_channel{new Logging::testing::RecordingChannel()};
};

}  // namespace testing
}  // namespace Zuno
