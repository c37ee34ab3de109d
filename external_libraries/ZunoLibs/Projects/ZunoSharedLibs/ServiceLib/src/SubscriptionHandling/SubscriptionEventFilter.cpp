/*
 * Routes the subscription manager's added and removed events to delegates registered per URL path.
 * Additions and removals each have their own multimap and lock: additions a shared mutex, removals
 * a plain mutex. Registration and removal share templates that differ only in lock type.
 * Notification copies the path's delegates under the lock and calls them after releasing it.
 * connect and disconnect attach and detach both notify methods on a manager.
 */
#include "SubscriptionHandling/SubscriptionEventFilter.h"


#include "Logging/Log.h"
#include "SubscriptionHandling/ConcurrentDelegate.h"
#include "SubscriptionHandling/SubscriptionManager.h"
#include "SubscriptionHandling/SubscriptionObject.h"

namespace Zuno {
namespace Service {

namespace {

/// The registration of both kinds; lock is the kind's collection lock, taken exclusively.
template <typename Lock, typename Mutex, typename Delegate, typename Collection>
bool registerIn(Mutex& mutex, Collection& collection, const Command::UrlPath& path, const Delegate& delegate,
                const char* kind) QEV_NO_THREAD_SAFETY_ANALYSIS
{
  // An invalid path is refused before any lock is taken, so a bad registration never blocks
  // notification.
  if (!path.isValid())
  {
    ZUNO_LOG_WARNING << "can't register event-filter of " << kind << " for invalid URI: \""
                     << path.getURI().toString() << "\"" << '\n';
    return false;
  }
  Lock lock(mutex);
  // A duplicate is the same path with an equal delegate; one delegate may still be registered
  // under several paths.
  if (findPair(path, delegate, collection) != collection.end())
  {
    ZUNO_LOG_WARNING << "duplicate event-filter registration of " << kind << " for URI: \""
                     << path.getURI().toString() << "\"" << '\n';
    return false;
  }
  // A clone is stored, so the caller's delegate may go away. A multimap places a new entry after
  // the equal keys already there, which keeps registration order.
  collection.emplace(path, typename Collection::mapped_type(delegate.clone()));
  return true;
}

template <typename Lock, typename Mutex, typename Delegate, typename Collection>
bool removeFrom(Mutex& mutex, Collection& collection, const Command::UrlPath& path, const Delegate& delegate)
  QEV_NO_THREAD_SAFETY_ANALYSIS
{
  Lock lock(mutex);
  // Only the first equal entry is erased; registerIn allows at most one per path anyway.
  const auto found = findPair(path, delegate, collection);
  if (found == collection.end())
  {
    return false;
  }
  collection.erase(found);
  return true;
}

/// The delegates under a key equivalent to the path, in registration order.
template <typename Collection, typename Delegates>
void delegatesOf(const Command::UrlPath& path, const Collection& collection, Delegates& out)
{
  const auto range = collection.equal_range(path);
  for (auto it = range.first; it != range.second; ++it)
  {
    // The shared pointer is copied, so a delegate removed during notification stays alive until it
    // has been called.
    out.push_back(it->second);
  }
}

}  // namespace

SubscriptionEventFilter::SubscriptionEventFilter() = default;

SubscriptionEventFilter::~SubscriptionEventFilter() = default;

bool SubscriptionEventFilter::registerEvent(const Command::UrlPath& path, const AddedDelegate& delegate)
{
  return registerIn<qev::WriterLock>(m_additionsLock, m_additions, path, delegate, "addition");
}

bool SubscriptionEventFilter::registerEvent(const Command::UrlPath& path, const RemovedDelegate& delegate)
{
  return registerIn<qev::MutexLock>(m_removalsLock, m_removals, path, delegate, "removal");
}

bool SubscriptionEventFilter::removeEvent(const Command::UrlPath& path, const AddedDelegate& delegate)
{
  return removeFrom<qev::WriterLock>(m_additionsLock, m_additions, path, delegate);
}

bool SubscriptionEventFilter::removeEvent(const Command::UrlPath& path, const RemovedDelegate& delegate)
{
  return removeFrom<qev::MutexLock>(m_removalsLock, m_removals, path, delegate);
}

void SubscriptionEventFilter::notifyAdditions(SubscriptionAddedEventPayload& payload)
{
  std::vector<Poco::SharedPtr<AddedDelegate>> delegates;
  {
    // A reader lock, so several adding threads can gather their delegates at once.
    qev::ReaderLock lock(m_additionsLock);
    delegatesOf(payload.subscription.getUrlPath(), m_additions, delegates);
  }
  // The lock is released before the calls, so a delegate can register or remove delegates without
  // deadlocking.
  notify(payload, delegates);
}

void SubscriptionEventFilter::notifyRemovals(SubscriptionRemovedEventPayload& payload)
{
  std::vector<Poco::SharedPtr<RemovedDelegate>> delegates;
  {
    // Removals take the exclusive mutex even to read.
    qev::MutexLock lock(m_removalsLock);
    delegatesOf(payload.subscription.getUrlPath(), m_removals, delegates);
  }
  notify(payload, delegates);
}

void SubscriptionEventFilter::connect(SubscriptionManager& manager)
{
  manager.addedEvent += concurrentDelegate(this, &SubscriptionEventFilter::notifyAdditions);
  manager.removedEvent += concurrentDelegate(this, &SubscriptionEventFilter::notifyRemovals);
}

void SubscriptionEventFilter::disconnect(SubscriptionManager& manager)
{
  // The delegates are built here exactly as in connect, so the -= can find the ones that += added.
  manager.addedEvent -= concurrentDelegate(this, &SubscriptionEventFilter::notifyAdditions);
  manager.removedEvent -= concurrentDelegate(this, &SubscriptionEventFilter::notifyRemovals);
}

}  // namespace Service
}  // namespace Zuno
