#pragma once
// Records the lines of the libraries' logging facade while it lives (one test): it joins the
// facade's process-wide fan-out channel and leaves it at its end, so that the tests of one
// process do not pile up recorders that each keep every later line.

#include <cstddef>
#include <string>
#include <vector>

#include <Poco/AutoPtr.h>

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

  ~LogRecorder() { Logging::Log::GetCompoundLogChannel()->removeChannel(m_channel); }

  LogRecorder(const LogRecorder&) = delete;
  LogRecorder& operator=(const LogRecorder&) = delete;

  /// The lines after their time (and thread) prefix, starting at the level word.
  std::vector<std::string> lines() const
  {
    std::vector<std::string> result;
    for (const auto& text : m_channel->texts())
    {
      result.push_back(withoutPrefix(text));
    }
    return result;
  }

  bool contains(const std::string& line) const { return count(line) != 0; }

  /// How many lines equal line.
  std::size_t count(const std::string& line) const
  {
    std::size_t n = 0;
    for (const auto& text : lines())
    {
      n += text == line ? 1 : 0;
    }
    return n;
  }

  /// Waits (generous deadline) for times lines that contain text; for lines of other threads.
  bool waitFor(const std::string& text, std::size_t times = 1) { return m_channel->waitForText(text, times); }

  void clear() { m_channel->clear(); }

private:
  // Lines of Poco's threads carry "tid:" and the thread number between time and level word.
  static std::string withoutPrefix(const std::string& text)
  {
    std::size_t start = text.find(' ');
    if (start == std::string::npos)
    {
      return text;
    }
    ++start;
    if (text.compare(start, 4, "tid:") == 0)
    {
      start = text.find_first_not_of(' ', start + 4);
      start = text.find(' ', start == std::string::npos ? text.size() : start);
      start = start == std::string::npos ? text.size() : start + 1;
    }
    return text.substr(start);
  }

  Poco::AutoPtr<Logging::testing::RecordingChannel> m_channel{new Logging::testing::RecordingChannel()};
};

}  // namespace testing
}  // namespace Zuno

namespace Logging {
namespace testing {

// The recorder also under the namespace of the logging test support.
using Zuno::testing::LogRecorder;

}  // namespace testing
}  // namespace Logging
