#pragma once

#include <map>
#include <string>

#include <Poco/Clock.h>
#include <Poco/Timer.h>
#include <Poco/Types.h>

#include "ThreadSafety/Mutex.h"

namespace Zuno {
namespace Service {

class SubscriptionRequest;

/// Watches how long on-change subscriptions take to serve a data change: per update cycle the
/// loading time (fetching the data) and the total time (from the change reaching the
/// subscription until it is ready to send, waits for its update limit included). It warns about
/// single slow cycles and, every 10 s while subscriptions are registered, logs the largest
/// durations seen (a notice every sixth tick, which also starts a new report window, trace
/// lines between). It only observes: nothing reads its figures back.
///
/// Subscriptions are known by their address and read only through their request part (event
/// URL, update limit, client address), which does not change.
///
/// Threads: add, remove and update on the threads that create, destroy, notify and send
/// on-change subscriptions (update is also called with the subscription's lock held: that lock
/// comes before m_mutex); handleSurveillanceTimer on the timer's thread from Poco's default pool.
/// m_mutex guards the records and figures and is held while they change; nothing is called
/// under it. m_timerControlMutex orders the starts and stops of the timer, which are done with
/// m_mutex released: stopping waits for a running tick, and the tick takes m_mutex.
class SubscriptionSurveillance
{
public:
  enum EventType
  {
    TOTAL_START = 0,    ///< a change reached the subscription (a running cycle keeps its start)
    LOADING_START = 1,  ///< the subscription starts loading its data
    LOADING_END = 2,    ///< ... and has loaded it
    TOTAL_END = 3,      ///< the subscription is ready to send the cycle's update
    RESET = 4           ///< the cycle is over
  };

  /// The clocks of one registered subscription's current cycle; 0 = not running.
  struct Info
  {
    Poco::Clock totalStart{0};
    Poco::Clock loadingStart{0};
  };

  /// Tick period (and delay of the first tick) of the report timer.
  static const long TIMER_PERIOD_MS;
  /// A loading time, or a total time beyond the update limit, above this is warned about.
  static const Poco::UInt32 WARNING_THRESHOLD_MS;

  /// The process-wide instance that every on-change subscription reports to. It is never
  /// destroyed, so subscriptions released late at exit (also on threads of Poco's default pool
  /// while the pool winds down) still find it; its timer is stopped at exit before that pool
  /// goes.
  static SubscriptionSurveillance& instance();

  SubscriptionSurveillance();
  /// Stops the timer.
  ~SubscriptionSurveillance();

  SubscriptionSurveillance(const SubscriptionSurveillance&) = delete;
  SubscriptionSurveillance& operator=(const SubscriptionSurveillance&) = delete;

  /// Registers the subscription with both clocks at 0 (a registered one keeps its clocks) and
  /// starts the timer. Null is ignored.
  void add(const SubscriptionRequest* subscription) QEV_EXCLUDES(m_mutex, m_timerControlMutex);
  /// Forgets the subscription; the last one zeroes the maxima and stops the timer. Null is
  /// ignored.
  void remove(const SubscriptionRequest* subscription) QEV_EXCLUDES(m_mutex, m_timerControlMutex);
  /// Applies the event to a registered subscription's clocks; others are ignored.
  void update(const SubscriptionRequest* subscription, EventType event) QEV_EXCLUDES(m_mutex);

  /// Folds a loading time into the window's maximum, warning about a new maximum above the
  /// threshold. Null is ignored.
  void evaluateLoading(const Poco::UInt32& ms, const SubscriptionRequest* subscription) QEV_EXCLUDES(m_mutex);
  /// The same for a total time; the warning counts only the time beyond the update limit.
  void evaluateTotal(const Poco::UInt32& ms, const SubscriptionRequest* subscription) QEV_EXCLUDES(m_mutex);

  /// The timer's tick.
  void handleSurveillanceTimer(Poco::Timer& timer) QEV_EXCLUDES(m_mutex);

  /// Whether the timer is meant to run (subscriptions are registered).
  bool isTimerRunning() const QEV_EXCLUDES(m_mutex);

private:
  class ExitGuard;

  void evaluateLoadingLocked(Poco::UInt32 ms, const SubscriptionRequest* subscription) QEV_REQUIRES(m_mutex);
  void evaluateTotalLocked(Poco::UInt32 ms, const SubscriptionRequest* subscription) QEV_REQUIRES(m_mutex);
  /// Starts or stops the timer as the registrations ask for.
  void applyTimerState() QEV_EXCLUDES(m_mutex, m_timerControlMutex);
  /// Stops the timer for good (process exit).
  void shutdown() QEV_EXCLUDES(m_mutex, m_timerControlMutex);

  mutable qev::Mutex m_mutex;
  std::map<const SubscriptionRequest*, Info> m_subscriptions QEV_GUARDED_BY(m_mutex);
  bool m_timerRunning QEV_GUARDED_BY(m_mutex) = false;
  bool m_shutDown QEV_GUARDED_BY(m_mutex) = false;
  Poco::UInt32 m_reportCountdown QEV_GUARDED_BY(m_mutex) = 0;
  Poco::UInt32 m_globalMaxLoading QEV_GUARDED_BY(m_mutex) = 0;
  Poco::UInt32 m_globalMaxTotal QEV_GUARDED_BY(m_mutex) = 0;
  Poco::UInt32 m_recentMaxLoading QEV_GUARDED_BY(m_mutex) = 0;
  Poco::UInt32 m_recentMaxTotal QEV_GUARDED_BY(m_mutex) = 0;
  std::string m_recentMaxTotalSource QEV_GUARDED_BY(m_mutex);

  qev::Mutex m_timerControlMutex;
  Poco::Timer m_timer;
  bool m_timerStarted QEV_GUARDED_BY(m_timerControlMutex) = false;
};

}  // namespace Service
}  // namespace Zuno
