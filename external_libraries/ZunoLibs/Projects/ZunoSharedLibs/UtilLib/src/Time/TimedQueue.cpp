/*
 * Holds notifications in a multimap keyed by monotonic due time, which a single consumer drains in
 * order. Enqueue and clear signal condition variables. clear also counts emptyings, so a caller
 * can wait for one that follows its own enqueue.
 */
#include "Time/TimedQueue.h"

#include <chrono>

namespace Poco {
namespace Util {

std::uint64_t TimedQueue::enqueueNotification(Poco::Notification::Ptr notification, Poco::Clock due)
{
  std::lock_guard<std::mutex> lock(m_mutex);
  // A multimap places an equal key after the ones already there, which keeps arrival order.
  m_entries.emplace(due, std::move(notification));
  // Wakes the consumer to look again, since the new entry may be due before the one it sleeps for.
  m_changed.notify_all();
  // The count is read under the same lock as the insert, so no clear falls between the two.
  return m_clears;
}

Poco::Notification::Ptr TimedQueue::waitDequeueNotification()
{
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;)
  {
    if (m_entries.empty())
    {
      m_changed.wait(lock);
      continue;
    }
    const auto earliest = m_entries.begin();
    const Poco::Clock now;
    if (earliest->first <= now)
    {
      Poco::Notification::Ptr notification = earliest->second;
      m_entries.erase(earliest);
      return notification;
    }
    // The Clock difference is in microseconds: an entry due 5000 µs from now means a sleep of up
    // to 5 ms, after which the loop checks again.
    m_changed.wait_for(lock, std::chrono::microseconds(earliest->first - now));
  }
}

void TimedQueue::clear()
{
  // Declared before the lock, so the dropped notifications are destroyed after the lock is
  // released.
  std::multimap<Poco::Clock, Poco::Notification::Ptr> dropped;
  std::lock_guard<std::mutex> lock(m_mutex);
  dropped.swap(m_entries);
  ++m_clears;
  m_clearedEvent.notify_all();
}

void TimedQueue::waitForClearBeyond(std::uint64_t clears, long milliseconds)
{
  std::unique_lock<std::mutex> lock(m_mutex);
  // The predicate also covers a clear that came before the wait. A time-out returns the same way,
  // with nothing to tell the two apart.
  m_clearedEvent.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return m_clears > clears; });
}

bool TimedQueue::empty() const
{
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_entries.empty();
}

}  // namespace Util
}  // namespace Poco
