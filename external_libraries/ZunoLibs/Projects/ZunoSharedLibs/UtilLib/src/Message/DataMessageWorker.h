#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <Poco/Runnable.h>

#include "Message/DataMessageBase.h"
#include "ThreadSafety/Mutex.h"
#include "Util/IUncopyable.h"

namespace Zuno {
namespace Util {

/// The data-message queue of one service and the loop that serves it on the data thread.
/// Messages are taken by priority (lower values first), equal priorities in arrival order.
///
/// The data thread sleeps while nothing is queued, without a time-out: a sender wakes it only
/// when it sleeps (one wake-up per sleep, not one per message), and closing the queue wakes
/// it. Once awake it takes every message queued in one go and runs them back to back; a
/// message that arrives meanwhile joins them at its place by priority. The queue reuses its
/// storage: a message costs no allocation here once the queue has grown to its working size.
///
/// Threads: enqueueDataMessage from any thread; run on the data thread; open/close from the
/// owner's thread. m_mutex makes enqueue and the open flag exclusive, so a message is either
/// queued before the queue closes or refused; it guards the arrivals, the sleep flag and the
/// two marks, and nobody holds it while a message runs. The batch being run belongs to the
/// data thread alone, and so does the thread's note of the worker it runs (read by
/// isStoppingOnThisThread). The size, the open and critical flags and the arrival hint are
/// atomic, so that they are read without the lock.
class DataMessageWorker : public IUncopyable, public Poco::Runnable
{
public:
  DataMessageWorker();
  /// Releases the messages still queued without running them.
  ~DataMessageWorker() override;

  void openQueue() QEV_EXCLUDES(m_mutex);
  /// Closes the queue and wakes the data thread, which discards what is still queued
  /// (destroyData only) and ends.
  void closeQueue() QEV_EXCLUDES(m_mutex);

  /// Open, or messages are still queued.
  bool isRunning() const;

  /// Queues the message (the caller's reference passes to the queue); false, with the message
  /// left to the caller, when the queue is closed.
  bool enqueueDataMessage(DataMessageBase* message, MESSAGE_PRIO priority) QEV_EXCLUDES(m_mutex);

  /// Raised once the queue holds criticalSize messages (only with criticalSize above 0),
  /// lowered when it has fallen to lowerSize or below. Both marks are 0 unless set.
  bool isQueueCritical() const { return m_queueCritical; }
  void setQueueLimits(std::size_t criticalSize, std::size_t lowerSize) QEV_EXCLUDES(m_mutex);

  void run() override QEV_EXCLUDES(m_mutex);

  /// Whether the calling thread is a data thread whose queue has closed since: a message whose
  /// work grows with what clients hold (a change handed to every subscription) stops it there,
  /// so that stopping the service does not wait for it. False on any other thread.
  static bool isStoppingOnThisThread();

  /// How many messages that may change the service's data the data thread has begun to run,
  /// and how often the queue opened: while it stays the same, nothing changed the data.
  std::uint64_t changeCount() const { return m_changes.load(std::memory_order_relaxed); }
  /// Data thread: a message that counted as leaving the data alone changed it after all.
  void countChange() { m_changes.fetch_add(1, std::memory_order_relaxed); }

private:
  struct Entry
  {
    int priority;
    DataMessageBase* message;  ///< the queue's reference
  };

  /// Data thread: the next message of the batch, after waiting for one while none is queued;
  /// null once the queue is closed and empty. afterWait tells whether it had to wait.
  DataMessageBase* take(bool& afterWait) QEV_EXCLUDES(m_mutex);
  /// Data thread: the arrivals join the rest of the batch, each behind the messages of its
  /// priority and of more urgent ones.
  void joinArrivalsLocked() QEV_REQUIRES(m_mutex);
  // where: the name of run, which the error lines carry.
  void execute(DataMessageBase& message, const char* where);
  void checkFillLevel() QEV_EXCLUDES(m_mutex);
  void checkFillLevelLocked() QEV_REQUIRES(m_mutex);

  mutable qev::Mutex m_mutex;
  std::condition_variable m_wake;
  std::vector<Entry> m_arrivals QEV_GUARDED_BY(m_mutex);
  bool m_sleeping QEV_GUARDED_BY(m_mutex) = false;
  std::size_t m_criticalSize QEV_GUARDED_BY(m_mutex) = 0;
  std::size_t m_lowerSize QEV_GUARDED_BY(m_mutex) = 0;
  // Written under m_mutex; atomic, so that the data thread reads it without the lock.
  std::atomic<bool> m_open{false};
  // Set under m_mutex with each arrival, cleared when the data thread has taken them.
  std::atomic<bool> m_arrived{false};
  // Queued and not yet taken: raised under m_mutex, lowered by the data thread as it takes.
  std::atomic<std::size_t> m_size{0};
  std::atomic<bool> m_queueCritical{false};
  // Raised by the data thread before it runs a message that may change data, and on opening;
  // read on the data thread (atomic only for openQueue on the owner's thread).
  std::atomic<std::uint64_t> m_changes{0};
  // Data thread only: the messages taken from the arrivals, in the order they run.
  std::vector<Entry> m_batch;
  std::size_t m_next = 0;
};

}  // namespace Util
}  // namespace Zuno
