#pragma once

#include <condition_variable>
#include <deque>
#include <map>

#include <Poco/Runnable.h>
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
/// taken after a subscription's lock and nothing is called under it; the thread sleeps and is
/// woken on it (m_wakeUp), and the destructor waits on it for the thread's loop to end
/// (m_loopEnded), after which the thread touches nothing of this object. m_membershipMutex
/// keeps each add, remove and clear together with its setScheduler calls, so that a
/// subscription's scheduler always matches its registration; it is taken before a
/// subscription's lock.
class SubscriptionUpdater : private Poco::Runnable
{
public:
  /// Longest sleep of the updater's thread.
  static const Poco::UInt32 MAX_WAIT_MS;

  /// No thread is started.
  SubscriptionUpdater();
  /// Stops the thread and waits for its current pass to end; the subscriptions are expected to
  /// be detached (clear). Not to be run on a thread that a subscription's data source waits for
  /// (the service's data thread), since the pass may be loading data there.
  ~SubscriptionUpdater() override;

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
  /// Gives the loop a thread of Poco's default pool; the pool's exception when it has none.
  void startLoop() QEV_REQUIRES(m_mutex);
  /// The pooled thread's entry.
  void run() override { processSchedule(); }
  /// The body of the updater's thread.
  void processSchedule() QEV_EXCLUDES(m_mutex);
  /// Tries each subscription of the pass; returns the next sleep.
  Poco::UInt32 processPass(Schedule& pass) QEV_EXCLUDES(m_mutex);

  qev::Mutex m_membershipMutex;
  qev::Mutex m_mutex;
  std::condition_variable m_wakeUp;
  std::condition_variable m_loopEnded;
  Registered m_registered QEV_GUARDED_BY(m_mutex);
  Schedule m_schedule QEV_GUARDED_BY(m_mutex);
  /// Set by every scheduling and by the destructor; the thread resets it when it wakes.
  bool m_wakeRequested QEV_GUARDED_BY(m_mutex) = false;
  /// The destructor has begun: nothing is added or scheduled any more, and the loop ends.
  bool m_shuttingDown QEV_GUARDED_BY(m_mutex) = false;
  /// A pooled thread runs the loop (or is being given it); cleared by the loop as it ends.
  bool m_loopActive QEV_GUARDED_BY(m_mutex) = false;
};

}  // namespace Service
}  // namespace Zuno
