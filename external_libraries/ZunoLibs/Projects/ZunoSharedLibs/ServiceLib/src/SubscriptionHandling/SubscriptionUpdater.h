#pragma once

#include <deque>
#include <map>

#include <Poco/Activity.h>
#include <Poco/Event.h>
#include <Poco/Types.h>

#include "SubscriptionHandling/SubscriptionObject.h"
#include "ThreadSafety/Mutex.h"

namespace Zuno {
namespace Service {

/// The background scheduler of deferred subscription updates of one subscription manager. A
/// subscription that may not send yet (on change: its update limit still runs) or must send
/// again later (periodic) asks to be scheduled; the updater's thread asks each scheduled
/// subscription to try, puts back those that cannot send yet and sleeps until the earliest of
/// them may send again, never longer than MAX_WAIT_MS. The thread comes from Poco's default
/// pool when the first subscription is scheduled.
///
/// Threads: add, remove and clear on the threads that subscribe and unsubscribe; schedule on
/// any thread on which a subscription queues itself (with that subscription's lock held);
/// processSchedule on the updater's thread, which calls subscriptions with no lock of its own
/// held. m_mutex guards the registered subscriptions, the schedule and the shutdown flag; it is
/// taken after a subscription's lock and nothing is called under it. m_membershipMutex keeps
/// each add, remove and clear together with its setScheduler calls, so that a subscription's
/// scheduler always matches its registration; it is taken before a subscription's lock.
class SubscriptionUpdater
{
public:
  /// Longest sleep of the updater's thread.
  static const Poco::UInt32 MAX_WAIT_MS;

  /// No thread is started.
  SubscriptionUpdater();
  /// Stops the thread and waits for it; the subscriptions are expected to be detached (clear).
  ~SubscriptionUpdater();

  SubscriptionUpdater(const SubscriptionUpdater&) = delete;
  SubscriptionUpdater& operator=(const SubscriptionUpdater&) = delete;

  /// Registers the subscription and attaches it (a periodic one schedules itself then).
  /// Nothing for null or while shutting down.
  void add(SubscriptionObjectPtr subscription) QEV_EXCLUDES(m_membershipMutex, m_mutex);
  /// Unregisters and detaches it; what it left in the schedule is dropped at its turn.
  /// Poco::NullPointerException for null.
  void remove(SubscriptionObjectPtr subscription) QEV_EXCLUDES(m_membershipMutex, m_mutex);
  /// Unregisters and detaches every subscription.
  void clear() QEV_EXCLUDES(m_membershipMutex, m_mutex);
  /// Queues a registered subscription (each at most once) and wakes the thread, starting it
  /// when it does not run; the pool's exception when it has no thread to give.
  void schedule(const SubscriptionObject* subscription) QEV_EXCLUDES(m_mutex);

  /// The next sleep: the current one, or the idle time asked for when that is not longer.
  static Poco::UInt32 nextWait(Poco::UInt32 wait, Poco::UInt32 idleTime);

private:
  using Registered = std::map<const SubscriptionObject*, SubscriptionObjectPtr>;
  using Schedule = std::deque<const SubscriptionObject*>;

  void addToSchedule(const SubscriptionObject* subscription) QEV_REQUIRES(m_mutex);
  /// The body of the updater's thread.
  void processSchedule() QEV_EXCLUDES(m_mutex);
  /// Tries each subscription of the pass; returns the next sleep.
  Poco::UInt32 processPass(Schedule& pass) QEV_EXCLUDES(m_mutex);

  qev::Mutex m_membershipMutex;
  qev::Mutex m_mutex;
  Poco::Event m_wakeUp{Poco::Event::EVENT_AUTORESET};
  Registered m_registered QEV_GUARDED_BY(m_mutex);
  Schedule m_schedule QEV_GUARDED_BY(m_mutex);
  bool m_shuttingDown QEV_GUARDED_BY(m_mutex) = false;
  Poco::Activity<SubscriptionUpdater> m_activity;
};

}  // namespace Service
}  // namespace Zuno
