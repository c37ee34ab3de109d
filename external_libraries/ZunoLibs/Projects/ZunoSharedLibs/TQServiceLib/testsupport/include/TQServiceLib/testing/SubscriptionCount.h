#pragma once

#include <chrono>
#include <condition_variable>

#include <Poco/Delegate.h>
#include <Poco/SharedPtr.h>
#include <Poco/Types.h>

#include "SubscriptionHandling/SubscriptionManager.h"
#include "ThreadSafety/Mutex.h"

namespace Zuno {
namespace TQService {
namespace testing {

/// The number of a service's WebSocket subscriptions, followed through the subscription
/// manager's added and removed events, so that a test can wait for a count.
///
/// Threads: the events arrive on the threads that add and remove subscriptions; waitFor on
/// any; m_mutex guards nothing but the wake-up. The manager must outlive this.
class SubscriptionCount
{
public:
  explicit SubscriptionCount(const Poco::SharedPtr<Service::SubscriptionManager>& manager) : m_manager(manager)
  {
    m_manager->addedEvent += Poco::delegate(this, &SubscriptionCount::onAdded);
    m_manager->removedEvent += Poco::delegate(this, &SubscriptionCount::onRemoved);
  }
  ~SubscriptionCount()
  {
    m_manager->addedEvent -= Poco::delegate(this, &SubscriptionCount::onAdded);
    m_manager->removedEvent -= Poco::delegate(this, &SubscriptionCount::onRemoved);
  }

  SubscriptionCount(const SubscriptionCount&) = delete;
  SubscriptionCount& operator=(const SubscriptionCount&) = delete;

  /// The count once it is the expected one, or the count after the time-out.
  Poco::UInt32 waitFor(Poco::UInt32 expected, std::chrono::milliseconds timeout = std::chrono::seconds(10))
  {
    qev::MutexLock lock(m_mutex);
    lock.waitFor(m_changed, timeout, [&] { return now() == expected; });
    return now();
  }
  Poco::UInt32 now() const { return m_manager->getSubscriptionCount(); }

private:
  void onAdded(Service::SubscriptionAddedEventPayload&) { wake(); }
  void onRemoved(Service::SubscriptionRemovedEventPayload&) { wake(); }
  void wake()
  {
    qev::MutexLock lock(m_mutex);
    m_changed.notify_all();
  }

  Poco::SharedPtr<Service::SubscriptionManager> m_manager;
  qev::Mutex m_mutex;
  std::condition_variable m_changed;
};

}  // namespace testing
}  // namespace TQService
}  // namespace Zuno
