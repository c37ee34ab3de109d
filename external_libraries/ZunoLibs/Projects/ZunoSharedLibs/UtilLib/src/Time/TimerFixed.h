#pragma once

#include <Poco/AutoPtr.h>
#include <Poco/Clock.h>
#include <Poco/Event.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>

#include "Time/TimedQueue.h"
#include <Poco/Timestamp.h>
#include <Poco/Util/TimerTask.h>

namespace Poco {
namespace Util {

/// The timer of the web-interface libraries: one timer thread runs Poco::Util::TimerTask
/// objects once, with a fixed delay between runs, or at a fixed rate, all on the monotonic
/// clock. A fixed-rate task whose run overran is due again at once, never in a burst of
/// catch-up runs.
///
/// Threads: scheduling and cancel from any thread; tasks run on the timer thread one at a
/// time. The destructor must not run on the timer thread; it returns once the task running at
/// that moment has ended, and no other pending run executes.
class TimerFixed : public Poco::Runnable
{
public:
  TimerFixed();
  explicit TimerFixed(Poco::Thread::Priority priority);
  ~TimerFixed() override;

  TimerFixed(const TimerFixed&) = delete;
  TimerFixed& operator=(const TimerFixed&) = delete;

  /// Drops every pending run; the timer stays usable. With wait above 0 returns once that has
  /// happened or after wait milliseconds, whichever comes first.
  void cancel(long wait = 0);

  /// One run at a wall-clock time (converted to the monotonic clock when queued).
  void schedule(Poco::AutoPtr<TimerTask> task, Poco::Timestamp time);
  /// One run at a monotonic time.
  void schedule(Poco::AutoPtr<TimerTask> task, Poco::Clock clock);
  /// Fixed delay: the first run at time/clock, then interval milliseconds after each run ended.
  void schedule(Poco::AutoPtr<TimerTask> task, Poco::Timestamp time, long interval);
  void schedule(Poco::AutoPtr<TimerTask> task, Poco::Clock clock, long interval);
  void schedule(Poco::AutoPtr<TimerTask> task, long delay, long interval);
  /// Fixed rate: the first run at time/clock, then every interval milliseconds counted from the
  /// previous due time (at once when that time has passed).
  void scheduleAtFixedRate(Poco::AutoPtr<TimerTask> task, Poco::Timestamp time, long interval);
  void scheduleAtFixedRate(Poco::AutoPtr<TimerTask> task, Poco::Clock clock, long interval);
  void scheduleAtFixedRate(Poco::AutoPtr<TimerTask> task, long delay, long interval);

  /// Throws Poco::NullPointerException for an empty task and Poco::IllegalStateException for a
  /// cancelled one.
  static void validateTask(const Poco::AutoPtr<TimerTask>& task);

  void run() override;

private:
  TimedQueue m_queue;
  Poco::Thread m_thread;
  Poco::Event m_stopped{Poco::Event::EVENT_MANUALRESET};
};

}  // namespace Util
}  // namespace Poco
