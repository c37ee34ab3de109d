/*
 * Tests of TimerFixed. Each task is a RecordingTask, which records the monotonic start and end of
 * every run under a mutex and wakes waiters through a condition variable, so the test thread can
 * wait up to ten seconds for a number of runs and then check timing lower bounds. In some tests a
 * task blocks in a Gate, which keeps the timer thread inside a run while the test schedules,
 * cancels or destroys around it. CountingErrorHandler replaces Poco's process-wide error handler
 * to collect the texts of exceptions that escape tasks, and the previous handler is put back
 * before the test ends.
 */
#include "Time/TimerFixed.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

#include <Poco/ErrorHandler.h>
#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "OEMInterface/testing/HostLog.h"

namespace Poco {
namespace Util {
namespace {

using OEMInterface::testing::Gate;

// A task that records the monotonic start and end of each run; its work is optional.
class RecordingTask : public TimerTask
{
public:
  struct Run
  {
    Poco::Clock start;
    Poco::Clock end;
  };

  explicit RecordingTask(std::function<void(int run)> work = {}) : m_work(std::move(work)) {}

  void run() override
  {
    // Both clocks take the current time when constructed. start keeps that time and end is updated
    // after the work, so one record spans the work of one run.
    Run record;
    // The index is 0 for the first run. The work lambdas use it to pick their behaviour, such as
    // an overrun on run 1 or the exception kind by run % 3.
    const int index = m_invocations++;
    if (m_work)
    {
      m_work(index);
    }
    record.end.update();
    // The record is appended only after the work ends, so a waiter never sees a run that is still
    // in progress.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_runs.push_back(record);
    m_changed.notify_all();
  }

  // Returns true as soon as count runs are recorded, and false if ten seconds pass first.
  bool waitForRuns(std::size_t count)
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_runs.size() >= count; });
  }

  // Returns a copy, so callers can read it without holding the lock.
  std::vector<Run> runs() const
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_runs;
  }

private:
  std::function<void(int)> m_work;
  int m_invocations = 0;  // timer thread only
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Run> m_runs;
};

Poco::AutoPtr<RecordingTask> task(std::function<void(int)> work = {})
{
  return new RecordingTask(std::move(work));
}

// Stands for a task whose work takes about the given time.
void work(long milliseconds)
{
  // Nobody sets this event, so tryWait only runs out its time-out: the call blocks for about the
  // given milliseconds.
  Poco::Event never;
  never.tryWait(milliseconds);
}

// Poco::Clock differences are in microseconds, so 20 * MS is 20 ms.
constexpr Poco::Clock::ClockDiff MS = 1000;

TEST(TimerFixedTest, OneShotAtAPastWallClockTimeRunsAtOnce)
{
  TimerFixed timer;
  auto t = task();
  // 3600 times the resolution is one hour, so the first run is due an hour in the past.
  timer.schedule(t, Poco::Timestamp() - 3600 * Poco::Timestamp::resolution());
  EXPECT_TRUE(t->waitForRuns(1));
}

TEST(TimerFixedTest, FixedDelayCountsTheIntervalFromTheEndOfEachRun)
{
  TimerFixed timer;
  auto t = task([](int) { work(15); });
  // The first run is due at once and repeats with 20 ms of delay. Each run works 15 ms, so the gap
  // between one run's end and the next run's start must be at least 20 ms. Counting the interval
  // from each start would leave only about 5 ms.
  timer.schedule(t, 0, 20);
  ASSERT_TRUE(t->waitForRuns(4));
  t->cancel();

  const auto runs = t->runs();
  for (std::size_t i = 1; i < runs.size(); ++i)
  {
    EXPECT_GE(runs[i].start - runs[i - 1].end, 20 * MS) << i;
  }
}

// After an overrun the task is due once at once and then one interval later: never a burst of
// the runs it missed. Only lower bounds hold on a busy machine, where a run may start late: the
// k-th run after the overrun starts no earlier than k - 1 intervals after the overrun ended,
// which a catch-up burst (runs due in the past, started back to back) breaks.
TEST(TimerFixedTest, FixedRateAfterAnOverrunRunsOnceAtOnceAndThenKeepsItsInterval)
{
  TimerFixed timer;
  const long interval = 20;
  auto t = task([&](int run) {
    if (run == 1)
    {
      work(8 * interval);
    }
  });
  const Poco::Clock scheduled;
  timer.scheduleAtFixedRate(t, 0, interval);
  ASSERT_TRUE(t->waitForRuns(6));
  t->cancel();

  const auto runs = t->runs();
  // The second run is due one interval (20 ms) after the first, which was due at once.
  EXPECT_GE(runs[1].start - scheduled, interval * MS);
  const Poco::Clock overrunEnd = runs[1].end;
  for (std::size_t i = 2; i < runs.size(); ++i)
  {
    // Run 2 may start right at overrunEnd, run 3 no earlier than 20 ms after it, and run 5 no
    // earlier than 60 ms after it.
    EXPECT_GE(runs[i].start - overrunEnd, static_cast<Poco::Clock::ClockDiff>(i - 2) * interval * MS) << i;
  }
}

TEST(TimerFixedTest, CancelDropsPendingRunsAndTheTimerStaysUsable)
{
  TimerFixed timer;
  Gate gate;
  // The first task holds the timer thread in gate.pass(), so the tasks scheduled next can only
  // wait in the queue.
  timer.schedule(task([&](int) { gate.pass(); }), Poco::Clock());
  ASSERT_TRUE(gate.waitUntilHeld());
  auto dropped = task();
  auto periodic = task();
  timer.schedule(dropped, Poco::Clock());
  // This task repeats every millisecond and would run many times if cancel kept it.
  timer.scheduleAtFixedRate(periodic, 0, 1);

  timer.cancel(0);  // returns although the timer thread is busy
  timer.cancel(10);  // a bounded wait that runs out while the task still runs
  gate.open();
  // The gate is open, so this wait can end once the running task returns.
  timer.cancel(10000);
  auto later = task();
  // Scheduling after cancel must still work.
  timer.schedule(later, Poco::Clock());

  EXPECT_TRUE(later->waitForRuns(1));
  // Both tasks were queued behind the blocked task when cancel came, so neither may run.
  EXPECT_TRUE(dropped->runs().empty());
  EXPECT_TRUE(periodic->runs().empty());
}

// Keeps the text of each exception the timer reports, one overload per kind: Poco, standard or
// unknown.
class CountingErrorHandler : public Poco::ErrorHandler
{
public:
  void exception(const Poco::Exception& e) override { record(e.displayText()); }
  void exception(const std::exception& e) override { record(e.what()); }
  void exception() override { record("unknown"); }

  bool waitFor(std::size_t count)
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_texts.size() >= count; });
  }
  std::vector<std::string> texts()
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts;
  }

private:
  void record(const std::string& text)
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_texts.push_back(text);
    m_changed.notify_all();
  }
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> m_texts;
};

TEST(TimerFixedTest, ExceptionsOfATaskReachTheErrorHandlerAndItKeepsRunning)
{
  CountingErrorHandler handler;
  Poco::ErrorHandler* previous = Poco::ErrorHandler::set(&handler);
  {
    // The inner scope destroys the timer before the handler is restored and read.
    TimerFixed timer;
    auto t = task([](int run) {
      if (run % 3 == 0)
      {
        // Run 0 and run 3 throw this, and displayText gives "Timeout: no answer".
        throw Poco::TimeoutException("no answer");
      }
      if (run % 3 == 1)
      {
        throw std::runtime_error("broken");
      }
      throw 1;
    });
    timer.scheduleAtFixedRate(t, 0, 1);
    EXPECT_TRUE(handler.waitFor(4));
    t->cancel();
  }
  Poco::ErrorHandler::set(previous);
  const auto texts = handler.texts();
  // Only the first four texts are compared, because more runs may fail before cancel takes effect.
  EXPECT_EQ((std::vector<std::string>{"Timeout: no answer", "broken", "unknown", "Timeout: no answer"}),
            std::vector<std::string>(texts.begin(), texts.begin() + 4));
}

TEST(TimerFixedTest, EmptyAndCancelledTasksAreRefusedByEverySchedule)
{
  TimerFixed timer;
  auto cancelled = task();
  cancelled->cancel();
  // Every schedule overload, by wall-clock time, by monotonic time or by delay, with and without a
  // period or rate.
  const std::vector<std::function<void(Poco::AutoPtr<TimerTask>)>> schedules{
    [&](Poco::AutoPtr<TimerTask> t) { timer.schedule(t, Poco::Timestamp()); },
    [&](Poco::AutoPtr<TimerTask> t) { timer.schedule(t, Poco::Clock()); },
    [&](Poco::AutoPtr<TimerTask> t) { timer.schedule(t, Poco::Timestamp(), 10); },
    [&](Poco::AutoPtr<TimerTask> t) { timer.schedule(t, Poco::Clock(), 10); },
    [&](Poco::AutoPtr<TimerTask> t) { timer.schedule(t, 0, 10); },
    [&](Poco::AutoPtr<TimerTask> t) { timer.scheduleAtFixedRate(t, Poco::Timestamp(), 10); },
    [&](Poco::AutoPtr<TimerTask> t) { timer.scheduleAtFixedRate(t, Poco::Clock(), 10); },
    [&](Poco::AutoPtr<TimerTask> t) { timer.scheduleAtFixedRate(t, 0, 10); }};
  for (std::size_t i = 0; i < schedules.size(); ++i)
  {
    EXPECT_THROW(schedules[i](Poco::AutoPtr<TimerTask>()), Poco::NullPointerException) << i;
    try
    {
      schedules[i](cancelled);
      // Reached only if scheduling a cancelled task did not throw.
      ADD_FAILURE() << i;
    }
    catch (const Poco::IllegalStateException& e)
    {
      EXPECT_EQ("A cancelled task must not be rescheduled", e.message()) << i;
    }
  }
  EXPECT_TRUE(cancelled->runs().empty());
}

TEST(TimerFixedTest, DestructionWaitsForTheRunningTaskAndDropsThePendingRuns)
{
  // The timer is on the heap, so it can be deleted on another thread while this one opens the
  // gate.
  auto* timer = new TimerFixed();
  Gate gate;
  auto running = task([&](int) { gate.pass(); });
  timer->schedule(running, Poco::Clock());
  ASSERT_TRUE(gate.waitUntilHeld());
  auto pendingNow = task();
  auto pendingLater = task();
  timer->schedule(pendingNow, Poco::Clock());
  // Due in 3600000 ms, one hour, so this task can only be dropped.
  timer->schedule(pendingLater, 3600000, 10);

  // The delete waits for the running task, which stays blocked until the gate opens on the next
  // line.
  auto destroyed = std::async(std::launch::async, [timer] { delete timer; });
  gate.open();

  ASSERT_EQ(std::future_status::ready, destroyed.wait_for(std::chrono::seconds(10)));
  EXPECT_EQ(1u, running->runs().size());
  EXPECT_TRUE(pendingLater->runs().empty());
  // The task that is due at once may or may not run before destruction drops it, so both 0 and 1
  // runs are accepted.
  EXPECT_LE(pendingNow->runs().size(), 1u);
}

}  // namespace
}  // namespace Util
}  // namespace Poco
