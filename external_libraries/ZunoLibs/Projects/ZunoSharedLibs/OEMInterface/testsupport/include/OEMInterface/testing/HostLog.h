#pragma once
// A recording host for tests: log-message callbacks that keep every line they receive.

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "OEMInterface/OEMTypes.h"
#include "ThreadSafety/Mutex.h"
#include "ThreadSafety/testing/Recorder.h"

namespace OEMInterface {
namespace testing {

struct HostLogLine
{
  std::string text;
  _tag_zuno_log_levels level;
  std::uint32_t second;
  bool operator==(const HostLogLine& other) const
  {
    return text == other.text && level == other.level && second == other.second;
  }
};

/// One host log receiver. Register logCallback() with the receiver itself as context.
/// Threads: the log thread records; any thread reads and waits. The lines are kept in the
/// shared recorder; m_mutex guards the hook only.
class HostLog
{
public:
  static const void* logCallback() { return reinterpret_cast<const void*>(&HostLog::onLog); }

  /// Runs on the log thread before a line is recorded (to hold the log thread in a test).
  void setHook(std::function<void(const std::string&)> hook)
  {
    qev::MutexLock lock(m_mutex);
    m_hook = std::move(hook);
  }

  /// Waits until count lines have arrived (generous deadline); false on time-out.
  bool waitForLines(std::size_t count) { return m_lines.waitForCount(count); }

  /// Waits for a line that contains the text (generous deadline); false on time-out.
  bool waitForText(const std::string& text)
  {
    return m_lines.waitUntil([&](const std::vector<HostLogLine>& lines) {
      for (const auto& line : lines)
      {
        if (line.text.find(text) != std::string::npos)
        {
          return true;
        }
      }
      return false;
    });
  }

  std::vector<HostLogLine> lines() const { return m_lines.items(); }

  /// The texts of every line handed to the dispatcher so far: a marker line sent after them
  /// shows that they have all passed the log thread.
  template <typename Dispatcher>
  std::vector<std::string> textsAfterDrain(Dispatcher& dispatcher)
  {
    dispatcher.callLogMessage(ZUNO_LOGLEVEL_INFO, "drain marker");
    if (!waitForText("drain marker"))
    {
      return {"<log thread did not deliver>"};
    }
    auto result = texts();
    result.pop_back();
    return result;
  }

  std::vector<std::string> texts() const
  {
    std::vector<std::string> result;
    for (const auto& line : lines())
    {
      result.push_back(line.text);
    }
    return result;
  }

private:
  // The line comes as the arguments of a printf format, as a host's logger would read them.
  static void onLog(const void* context, std::uint32_t second, _tag_zuno_log_levels level, const char* format, ...)
  {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    auto* self = const_cast<HostLog*>(static_cast<const HostLog*>(context));
    std::function<void(const std::string&)> hook;
    {
      qev::MutexLock lock(self->m_mutex);
      hook = self->m_hook;
    }
    if (hook)
    {
      hook(buffer);
    }
    self->m_lines.add(HostLogLine{buffer, level, second});
  }

  qev::Mutex m_mutex;
  std::function<void(const std::string&)> m_hook QEV_GUARDED_BY(m_mutex);
  qev::testing::Recorder<HostLogLine> m_lines;
};

/// Holds a thread until the test opens it.
class Gate
{
public:
  void pass()
  {
    qev::MutexLock lock(m_mutex);
    m_held = true;
    m_changed.notify_all();
    lock.wait(m_changed, [this]() QEV_REQUIRES(m_mutex) { return m_open; });
  }
  bool waitUntilHeld()
  {
    qev::MutexLock lock(m_mutex);
    return lock.waitFor(m_changed, std::chrono::seconds(10), [this]() QEV_REQUIRES(m_mutex) { return m_held; });
  }
  void open()
  {
    qev::MutexLock lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }

private:
  qev::Mutex m_mutex;
  std::condition_variable m_changed;
  bool m_held QEV_GUARDED_BY(m_mutex) = false;
  bool m_open QEV_GUARDED_BY(m_mutex) = false;
};

}  // namespace testing
}  // namespace OEMInterface
