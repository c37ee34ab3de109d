#include "Time/TimerFixed.h"

#include <cstdint>
#include <exception>

#include <Poco/ErrorHandler.h>
#include <Poco/Exception.h>
#include <Poco/Notification.h>

namespace Poco {
namespace Util {

namespace {

// The notifications of the timer's queue. Kept local: Poco's own timer defines notification
// classes of its own in Poco::Util.

Poco::Clock monotonicOf(const Poco::Timestamp& time)
{
  Poco::Clock clock;
  clock += time - Poco::Timestamp();
  return clock;
}

Poco::Clock inMilliseconds(long delay)
{
  Poco::Clock clock;
  clock += static_cast<Poco::Clock::ClockDiff>(delay) * 1000;
  return clock;
}

const Poco::Clock DUE_FIRST(0);

class TimerNotification : public Poco::Notification
{
public:
  explicit TimerNotification(TimedQueue& queue) : m_queue(queue) {}
  virtual bool execute() = 0;

protected:
  TimedQueue& queue() { return m_queue; }

private:
  TimedQueue& m_queue;
};

// Empties the queue: a cancel (the timer goes on) or the stop (execute answers false).
class ClearNotification : public TimerNotification
{
public:
  ClearNotification(TimedQueue& queue, bool stop) : TimerNotification(queue), m_stop(stop) {}
  bool execute() override
  {
    queue().clear();
    return !m_stop;
  }

private:
  bool m_stop;
};

class TaskNotification : public TimerNotification
{
public:
  TaskNotification(TimedQueue& queue, Poco::AutoPtr<TimerTask> task)
    : TimerNotification(queue), m_task(std::move(task))
  {
  }

  bool execute() override
  {
    runOnce();
    return true;
  }

protected:
  // A task's exception goes to Poco's process-wide error handler and no further.
  void runOnce()
  {
    if (m_task->isCancelled())
    {
      return;
    }
    try
    {
      m_task->run();
    }
    catch (const Poco::Exception& e)
    {
      Poco::ErrorHandler::handle(e);
    }
    catch (const std::exception& e)
    {
      Poco::ErrorHandler::handle(e);
    }
    catch (...)
    {
      Poco::ErrorHandler::handle();
    }
  }

  bool cancelled() const { return m_task->isCancelled(); }

private:
  Poco::AutoPtr<TimerTask> m_task;
};

class PeriodicTaskNotification : public TaskNotification
{
public:
  PeriodicTaskNotification(TimedQueue& queue, Poco::AutoPtr<TimerTask> task, long interval)
    : TaskNotification(queue, std::move(task)), m_interval(interval)
  {
  }

  bool execute() override
  {
    runOnce();
    if (!cancelled())
    {
      queue().enqueueNotification(Poco::Notification::Ptr(this, true), inMilliseconds(m_interval));
    }
    return true;
  }

private:
  long m_interval;
};

class FixedRateTaskNotification : public TaskNotification
{
public:
  FixedRateTaskNotification(TimedQueue& queue, Poco::AutoPtr<TimerTask> task, long interval,
                            Poco::Clock firstDue)
    : TaskNotification(queue, std::move(task)), m_interval(interval), m_nextDue(firstDue)
  {
  }

  // m_nextDue is touched only on the timer thread (after construction).
  bool execute() override
  {
    runOnce();
    if (!cancelled())
    {
      m_nextDue += static_cast<Poco::Clock::ClockDiff>(m_interval) * 1000;
      const Poco::Clock now;
      if (m_nextDue < now)
      {
        m_nextDue = now;
      }
      queue().enqueueNotification(Poco::Notification::Ptr(this, true), m_nextDue);
    }
    return true;
  }

private:
  long m_interval;
  Poco::Clock m_nextDue;
};

}  // namespace

TimerFixed::TimerFixed()
{
  m_thread.start(*this);
}

TimerFixed::TimerFixed(Poco::Thread::Priority priority)
{
  m_thread.setPriority(priority);
  m_thread.start(*this);
}

TimerFixed::~TimerFixed()
{
  try
  {
    m_stopped.set();
    m_queue.enqueueNotification(new ClearNotification(m_queue, true), DUE_FIRST);
    m_thread.join();
  }
  catch (...)
  {
    // A destructor reports nothing; the thread has ended or cannot be waited for.
  }
}

void TimerFixed::cancel(long wait)
{
  // Counted in the step that queues the notification: any emptying after it dropped every run
  // pending at the call, and this cancel's own notification with them (or was that one), so
  // nothing this cancel queued can drop a run scheduled after it returned. An emptying counted
  // apart from the queueing could come between the two and leave the notification behind.
  const std::uint64_t before = m_queue.enqueueNotification(new ClearNotification(m_queue, false), DUE_FIRST);
  if (wait > 0)
  {
    m_queue.waitForClearBeyond(before, wait);
  }
}

void TimerFixed::validateTask(const Poco::AutoPtr<TimerTask>& task)
{
  if (task.isNull())
  {
    throw Poco::NullPointerException();
  }
  if (task->isCancelled())
  {
    throw Poco::IllegalStateException("A cancelled task must not be rescheduled");
  }
}

void TimerFixed::schedule(Poco::AutoPtr<TimerTask> task, Poco::Timestamp time)
{
  validateTask(task);
  m_queue.enqueueNotification(new TaskNotification(m_queue, task), monotonicOf(time));
}

void TimerFixed::schedule(Poco::AutoPtr<TimerTask> task, Poco::Clock clock)
{
  validateTask(task);
  m_queue.enqueueNotification(new TaskNotification(m_queue, task), clock);
}

void TimerFixed::schedule(Poco::AutoPtr<TimerTask> task, Poco::Timestamp time, long interval)
{
  validateTask(task);
  m_queue.enqueueNotification(new PeriodicTaskNotification(m_queue, task, interval), monotonicOf(time));
}

void TimerFixed::schedule(Poco::AutoPtr<TimerTask> task, Poco::Clock clock, long interval)
{
  validateTask(task);
  m_queue.enqueueNotification(new PeriodicTaskNotification(m_queue, task, interval), clock);
}

void TimerFixed::schedule(Poco::AutoPtr<TimerTask> task, long delay, long interval)
{
  schedule(task, inMilliseconds(delay), interval);
}

void TimerFixed::scheduleAtFixedRate(Poco::AutoPtr<TimerTask> task, Poco::Timestamp time, long interval)
{
  validateTask(task);
  const Poco::Clock due = monotonicOf(time);
  m_queue.enqueueNotification(new FixedRateTaskNotification(m_queue, task, interval, due), due);
}

void TimerFixed::scheduleAtFixedRate(Poco::AutoPtr<TimerTask> task, Poco::Clock clock, long interval)
{
  validateTask(task);
  m_queue.enqueueNotification(new FixedRateTaskNotification(m_queue, task, interval, clock), clock);
}

void TimerFixed::scheduleAtFixedRate(Poco::AutoPtr<TimerTask> task, long delay, long interval)
{
  scheduleAtFixedRate(task, inMilliseconds(delay), interval);
}

void TimerFixed::run()
{
  for (;;)
  {
    if (m_stopped.tryWait(0) && m_queue.empty())
    {
      return;
    }
    Poco::Notification::Ptr notification = m_queue.waitDequeueNotification();
    auto* timerNotification = dynamic_cast<TimerNotification*>(notification.get());
    if (timerNotification != nullptr)
    {
      timerNotification->execute();
    }
  }
}

}  // namespace Util
}  // namespace Poco
