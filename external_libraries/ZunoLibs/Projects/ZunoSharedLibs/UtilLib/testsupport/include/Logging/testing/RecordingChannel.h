/*
 * A channel for tests that stores each message's text and priority in a Recorder that threads can
 * share. Tests read copies of what was logged, or wait for lines that other threads log, without
 * locking themselves.
 */
#pragma once
// A channel for tests that keeps every message the logging facade hands to it.

#include "Util/testing/Recorder.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Message.h>

namespace Logging {
namespace testing {

struct RecordedMessage
{
  std::string text;
  int priority;
};

class RecordingChannel : public Poco::Channel
{
public:
  void log(const Poco::Message& message) override
  {
    // Only the text and priority are kept; every other field of the message is dropped.
    m_messages.add(RecordedMessage{message.getText(), message.getPriority()});
  }

  std::vector<RecordedMessage> messages() const { return m_messages.items(); }

  std::vector<std::string> texts() const
  {
    std::vector<std::string> result;
    for (const auto& m : messages())
    {
      result.push_back(m.text);
    }
    return result;
  }

  /// Waits for times messages containing text (generous deadline).
  bool waitForText(const std::string& text, std::size_t times = 1)
  {
    // The predicate sees the whole list each time. It counts messages that contain text as a
    // substring, so waiting for "x" twice is met by "ax" and "xb". The deadline here is ten
    // seconds.
    return m_messages.waitUntil(
      [&](const std::vector<RecordedMessage>& messages)
      {
        return static_cast<std::size_t>(
                 std::count_if(messages.begin(), messages.end(),
                               [&](const RecordedMessage& m) { return m.text.find(text) != std::string::npos; })) >=
               times;
      },
      std::chrono::seconds(10));
  }

  void clear() { m_messages.clear(); }

protected:
  // Poco channels are reference counted, so the destructor is protected and only the last release
  // through AutoPtr ends the object.
  ~RecordingChannel() override = default;

private:
  Zuno::testing::Recorder<RecordedMessage> m_messages;
};

}  // namespace testing
}  // namespace Logging
