#pragma once

// Values that other threads record, in order, with waits for them that end at a deadline: the one
// recorder of the web-interface libraries' tests (lines of the logging facade:
// Logging/testing/RecordingChannel.h). The code on tq has its own, tq/testing/Recorder.h: these
// libraries do not depend on tq.

#include "ThreadSafety/Mutex.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <vector>

namespace Zuno {
namespace testing {

/// Threads: any thread adds; any thread reads and waits. One mutex guards the values.
template <typename T>
class Recorder
{
public:
  /// Generous: the web tests run beside servers and clients of their own.
  static constexpr std::chrono::milliseconds kDeadline{20000};

  void add(const T& value) QEV_EXCLUDES(m_mutex)
  {
    {
      qev::MutexLock lock(m_mutex);
      m_items.push_back(value);
    }
    m_changed.notify_all();
  }

  std::vector<T> items() const QEV_EXCLUDES(m_mutex)
  {
    qev::MutexLock lock(m_mutex);
    return m_items;
  }

  void clear() QEV_EXCLUDES(m_mutex)
  {
    qev::MutexLock lock(m_mutex);
    m_items.clear();
  }

  /// Waits until the values recorded so far satisfy done (called with them, under the lock).
  template <typename Predicate>
  bool waitUntil(Predicate done, std::chrono::milliseconds deadline = kDeadline) const QEV_EXCLUDES(m_mutex)
  {
    qev::MutexLock lock(m_mutex);
    return lock.waitFor(m_changed, deadline, [&]() QEV_REQUIRES(m_mutex) { return done(m_items); });
  }

  /// Waits until at least count values were recorded.
  bool waitForCount(std::size_t count, std::chrono::milliseconds deadline = kDeadline) const
  {
    return waitUntil([count](const std::vector<T>& items) { return items.size() >= count; }, deadline);
  }

private:
  mutable qev::Mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::vector<T> m_items QEV_GUARDED_BY(m_mutex);
};

}  // namespace testing
}  // namespace Zuno
