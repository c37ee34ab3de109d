#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "SubscriptionHandling/SharedNotification.h"
#include "ThreadSafety/Mutex.h"

namespace Zuno {
namespace Service {

class SubscriptionObject;

/// The answers of the groups of one subscription manager that can serve another subscription
/// of the same group (equal path and query, port and data source) instead of a load of its own:
/// the marks of a change, served one after the other by the updater, load each group once;
/// many subscriptions to one page, made one after the other, load it once for their initial
/// updates; periodic subscriptions of one page whose periods fall together load it once.
///
/// Newest data wins: every change reported to the manager is counted (changeReported) before
/// the subscriptions load anything for it, and each load is stamped with the count taken before
/// it began. An answer is kept only when no change was reported while it was loaded, and it is
/// handed out only while no change was reported since; so nothing older than what a change has
/// brought is ever shared. (A change the manager is not told of is not seen here either: every
/// write of the service's data reports its change.)
///
/// Memory: of each group only a weak reference is kept (the answer lives while somebody holds
/// it: a load in hand, a notification being written), and a strong one only of the answer kept
/// last, until the next change; a change empties the table, and entries whose answer has gone
/// are dropped as it grows.
///
/// Threads: load on the threads that make initial updates (the WebSocket worker, the data
/// thread for autosubscribe) and on the updater's thread (marks and periods), changeReported on
/// the thread that reports changes. m_mutex guards the table and the count; it is never held
/// while data is loaded and calls nothing out.
class SharedLoads
{
public:
  SharedLoads() = default;
  SharedLoads(const SharedLoads&) = delete;
  SharedLoads& operator=(const SharedLoads&) = delete;

  /// Counts a reported change: what was loaded before it is not handed out any more.
  std::uint64_t changeReported() QEV_EXCLUDES(m_mutex);
  /// The answer for the subscription: its group's, when one was loaded since the last change and
  /// is still held, else a load of its own (kept for the next, when no change came meanwhile).
  /// Empty when nothing could be loaded.
  SharedNotificationPtr load(const SubscriptionObject& subscription) QEV_EXCLUDES(m_mutex);
  /// The groups with an entry (for tests of the bound).
  std::size_t size() const QEV_EXCLUDES(m_mutex);

private:
  struct Entry
  {
    std::weak_ptr<const SharedNotification> answer;
    std::uint64_t stamp = 0;
  };

  static std::string keyOf(const SubscriptionObject& subscription);
  /// Returns the answer kept last before, for the caller to release after the lock (its last
  /// share may go with it).
  SharedNotificationPtr keepLocked(std::string key, const SharedNotificationPtr& answer, std::uint64_t stamp)
    QEV_REQUIRES(m_mutex);

  mutable qev::Mutex m_mutex;
  std::uint64_t m_changes QEV_GUARDED_BY(m_mutex) = 0;
  std::map<std::string, Entry> m_entries QEV_GUARDED_BY(m_mutex);
  /// Entries kept when the table was last pruned: it is pruned when it has doubled since.
  std::size_t m_prunedAt QEV_GUARDED_BY(m_mutex) = 0;
  /// The answer kept last, held until the next change.
  SharedNotificationPtr m_last QEV_GUARDED_BY(m_mutex);
};

}  // namespace Service
}  // namespace Zuno
