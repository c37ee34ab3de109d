#include "SubscriptionHandling/SharedLoads.h"

#include <algorithm>

#include "SubscriptionHandling/ISubscriptionDataSource.h"
#include "SubscriptionHandling/SubscriptionObject.h"

namespace Zuno {
namespace Service {

namespace {

/// Entries below which the table is not pruned.
const std::size_t PRUNE_FLOOR = 64;

}  // namespace

std::uint64_t SharedLoads::changeReported()
{
  SharedNotificationPtr last;
  qev::MutexLock lock(m_mutex);
  // Released after the lock: the answer's last share may go with it.
  last.swap(m_last);
  // Nothing kept so far may be handed out any more.
  m_entries.clear();
  m_prunedAt = 0;
  return ++m_changes;
}

SharedNotificationPtr SharedLoads::load(const SubscriptionObject& subscription)
{
  std::string key = keyOf(subscription);
  std::uint64_t stamp = 0;
  {
    qev::MutexLock lock(m_mutex);
    stamp = m_changes;
    const auto found = m_entries.find(key);
    if (found != m_entries.end() && found->second.stamp == stamp)
    {
      if (SharedNotificationPtr answer = found->second.answer.lock())
      {
        return answer;
      }
    }
  }
  SharedNotificationPtr answer = subscription.loadSharedNotification();
  SharedNotificationPtr replaced;
  if (answer)
  {
    qev::MutexLock lock(m_mutex);
    if (stamp == m_changes)
    {
      replaced = keepLocked(std::move(key), answer, stamp);
    }
  }
  return answer;
}

std::size_t SharedLoads::size() const
{
  qev::MutexLock lock(m_mutex);
  return m_entries.size();
}

SharedNotificationPtr SharedLoads::keepLocked(std::string key, const SharedNotificationPtr& answer,
                                             std::uint64_t stamp)
{
  m_entries[std::move(key)] = Entry{answer, stamp};
  SharedNotificationPtr replaced = answer;
  replaced.swap(m_last);
  if (m_entries.size() >= std::max(PRUNE_FLOOR, 2 * m_prunedAt))
  {
    for (auto entry = m_entries.begin(); entry != m_entries.end();)
    {
      entry = entry->second.answer.expired() ? m_entries.erase(entry) : ++entry;
    }
    m_prunedAt = m_entries.size();
  }
  return replaced;
}

std::string SharedLoads::keyOf(const SubscriptionObject& subscription)
{
  // What the answer depends on: the data source, the port it reads the service of, and the
  // subscribed path and query (the paging kind follows from the query).
  return std::to_string(reinterpret_cast<std::uintptr_t>(subscription.getDataSource())) + ' ' +
         std::to_string(subscription.getLocalAddress().port()) + ' ' + subscription.getUri().getPathAndQuery();
}

}  // namespace Service
}  // namespace Zuno
