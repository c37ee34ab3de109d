#pragma once

#include <functional>
#include <map>
#include <vector>

#include <Poco/AbstractDelegate.h>
#include <Poco/SharedPtr.h>

#include "Command/UrlPath.h"
#include "SubscriptionHandling/SubscriptionAddedEventPayload.h"
#include "SubscriptionHandling/SubscriptionRemovedEventPayload.h"
#include "ThreadSafety/Mutex.h"

namespace Zuno {
namespace Service {

class SubscriptionManager;

/// Narrows the subscription manager's added and removed events down to single URL paths: a
/// delegate registered for a URL path is called whenever a subscription to that path (whatever
/// its query) is added to or removed from the connected manager. Every subscription trigger is
/// one; nothing in this program registers a delegate.
///
/// Threads: registration from any thread; notifications on the threads that add and remove
/// subscriptions. m_additionsLock is taken shared to find the addition delegates of a path
/// (several threads may deliver at once) and exclusively to register or remove one;
/// m_removalsLock is taken for every operation on the removals. The delegates found are called
/// after the lock is released, so a delegate may register and remove delegates itself.
class SubscriptionEventFilter
{
public:
  /// Ordered multimap by URL path; equal keys keep their registration order.
  template <typename Key, typename Value, typename Compare = std::less<Key>,
            typename Allocator = std::allocator<std::pair<const Key, Value>>>
  using EventCollection = std::multimap<Key, Value, Compare, Allocator>;
  using AddedDelegate = Poco::AbstractDelegate<SubscriptionAddedEventPayload>;
  using RemovedDelegate = Poco::AbstractDelegate<SubscriptionRemovedEventPayload>;
  using Additions = EventCollection<Command::UrlPath, Poco::SharedPtr<AddedDelegate>>;
  using Removals = EventCollection<Command::UrlPath, Poco::SharedPtr<RemovedDelegate>>;

  SubscriptionEventFilter();
  ~SubscriptionEventFilter();

  SubscriptionEventFilter(const SubscriptionEventFilter&) = delete;
  SubscriptionEventFilter& operator=(const SubscriptionEventFilter&) = delete;

  /// Stores a clone of the delegate under the path; false (and a warning) for an invalid path
  /// or a delegate registered there already.
  bool registerEvent(const Command::UrlPath& path, const AddedDelegate& delegate) QEV_EXCLUDES(m_additionsLock);
  bool registerEvent(const Command::UrlPath& path, const RemovedDelegate& delegate) QEV_EXCLUDES(m_removalsLock);
  /// Removes the equal delegate stored under the path; false when there is none.
  bool removeEvent(const Command::UrlPath& path, const AddedDelegate& delegate) QEV_EXCLUDES(m_additionsLock);
  bool removeEvent(const Command::UrlPath& path, const RemovedDelegate& delegate) QEV_EXCLUDES(m_removalsLock);

  /// Calls the delegates of the subscription's URL path, in registration order.
  void notifyAdditions(SubscriptionAddedEventPayload& payload) QEV_EXCLUDES(m_additionsLock);
  void notifyRemovals(SubscriptionRemovedEventPayload& payload) QEV_EXCLUDES(m_removalsLock);

  /// Adds notifyAdditions and notifyRemovals to the manager's added and removed events; once
  /// per manager.
  void connect(SubscriptionManager& manager);
  void disconnect(SubscriptionManager& manager);

private:
  qev::SharedMutex m_additionsLock;
  qev::Mutex m_removalsLock;
  Additions m_additions QEV_GUARDED_BY(m_additionsLock);
  Removals m_removals QEV_GUARDED_BY(m_removalsLock);
};

/// The entry under a key equivalent to the path whose delegate equals the given one, or end.
template <typename Delegate, typename Collection>
typename Collection::const_iterator findPair(const Command::UrlPath& path, const Delegate& delegate,
                                             const Collection& collection)
{
  const auto range = collection.equal_range(path);
  for (auto it = range.first; it != range.second; ++it)
  {
    if (it->second->equals(delegate))
    {
      return it;
    }
  }
  return collection.end();
}

/// Calls the delegates in order; they were stored under a key equivalent to the payload's path.
template <typename Payload, typename Delegates>
void notify(Payload& payload, const Delegates& delegates)
{
  for (auto delegate : delegates)
  {
    delegate->notify(nullptr, payload);
  }
}

}  // namespace Service
}  // namespace Zuno
