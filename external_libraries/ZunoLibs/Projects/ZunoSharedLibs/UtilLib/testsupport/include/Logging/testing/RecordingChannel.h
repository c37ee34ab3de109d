#pragma once
// A channel for tests that keeps every message the logging facade hands to it.

#include <chrono>
#include <condition_variable>
#include <mutex>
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
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.push_back(RecordedMessage{message.getText(), message.getPriority()});
    m_changed.notify_all();
  }

  std::vector<RecordedMessage> messages() const
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
  }

  std::vector<std::string> texts() const
  {
    std::vector<std::string> result;
    for (const auto& m : messages())
    {
      result.push_back(m.text);
    }
    return result;
  }

  /// Waits for a message containing text (generous deadline).
  bool waitForText(const std::string& text)
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(10), [&] {
      for (const auto& m : m_messages)
      {
        if (m.text.find(text) != std::string::npos)
        {
          return true;
        }
      }
      return false;
    });
  }

  void clear()
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.clear();
  }

protected:
  ~RecordingChannel() override = default;

private:
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<RecordedMessage> m_messages;
};

}  // namespace testing
}  // namespace Logging
