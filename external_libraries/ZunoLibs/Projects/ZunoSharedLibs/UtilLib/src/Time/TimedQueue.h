#pragma once

#include <condition_variable>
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
/// Threads: any thread enqueues and clears; one thread waits. m_mutex guards m_entries.
class TimedQueue
{
public:
  void enqueueNotification(Poco::Notification::Ptr notification, Poco::Clock due);

  /// Waits until the earliest notification is due and takes it.
  Poco::Notification::Ptr waitDequeueNotification();

  /// Drops every notification (released outside the lock).
  void clear();

  bool empty() const;

private:
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::multimap<Poco::Clock, Poco::Notification::Ptr> m_entries;
};

}  // namespace Util
}  // namespace Poco
