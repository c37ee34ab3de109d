#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

#include <Poco/Clock.h>
#include <Poco/Notification.h>

namespace Poco {
namespace Util {

/// Notifications ordered by their due time on the monotonic clock (equal times in arrival
/// order). Every reference to a notification is taken and dropped in this code, so that the
/// thread that drops the last one is always ordered after the others.
///
/// Threads: any thread enqueues, clears and waits for a clear; one thread waits for the
/// notifications. m_mutex guards m_entries and m_clears.
class TimedQueue
{
public:
  /// Returns how often the queue was cleared before the notification went in.
  std::uint64_t enqueueNotification(Poco::Notification::Ptr notification, Poco::Clock due);

  /// Waits until the earliest notification is due and takes it.
  Poco::Notification::Ptr waitDequeueNotification();

  /// Drops every notification (released outside the lock).
  void clear();

  /// Waits until the queue was cleared more than clears times, or for milliseconds.
  void waitForClearBeyond(std::uint64_t clears, long milliseconds);

  bool empty() const;

private:
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::condition_variable m_clearedEvent;
  std::multimap<Poco::Clock, Poco::Notification::Ptr> m_entries;
  std::uint64_t m_clears = 0;
};

}  // namespace Util
}  // namespace Poco
