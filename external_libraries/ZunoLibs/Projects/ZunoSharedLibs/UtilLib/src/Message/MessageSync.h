#pragma once

#include <Poco/SynchronizedObject.h>
#include <Poco/Thread.h>

#include "Message/DataMessageWorker.h"

namespace Zuno {
namespace Util {

/// The data thread of one web-interface service: a priority queue of data messages served one
/// at a time by the thread "MessageSyncWorkerThread" (DataMessageWorker), which sleeps without
/// waking while nothing is queued.
///
/// Threads: enqueueDataMessage from any thread; start, stop and destruction from the owner's.
/// After stop the data thread discards what is still queued (destroyData only, so waiting
/// senders are released) and ends; the destructor waits for it. The message in hand ends as it
/// ends, unless its work asks isStoppingOnThisThread and gives way.
class MessageSync
{
public:
  MessageSync();
  virtual ~MessageSync();

  MessageSync(const MessageSync&) = delete;
  MessageSync& operator=(const MessageSync&) = delete;

  /// Opens the queue and starts the data thread. After a stop it waits for the data thread of
  /// the earlier start to end and then starts it again.
  void start();
  /// Closes the queue and wakes the data thread; does not wait.
  void stop();

  bool isRunning() const;

  /// The native id of the data thread: a sender that runs on it must not wait for its own queue.
  Poco::Thread::TID getWorkerTID() const;
  /// Whether the caller runs on the data thread.
  bool isDataThread() const { return Poco::Thread::currentTid() == getWorkerTID(); }
  /// Whether the caller is a data thread that has been stopped since: long work it does (a
  /// change handed to every subscription) gives way there.
  static bool isStoppingOnThisThread() { return DataMessageWorker::isStoppingOnThisThread(); }

  /// True when queued (the caller's reference passes to the queue); false when the queue is
  /// closed (the message stays the caller's).
  bool enqueueDataMessage(DataMessageBase* message, MESSAGE_PRIO priority);
  /// Queues the message and waits until the data thread has run or discarded it (done is
  /// notified), at most limitMs. The caller's reference passes to the queue. False, with the
  /// warning line operation + refusal, when the queue refuses it (the reference is released
  /// here), and with the error line "<operation> No answer of the data thread within N ms!"
  /// when no answer came in time (the message keeps what it works on; its late result goes
  /// nowhere). Never call it on the data thread.
  bool enqueueAndWait(DataMessageBase* message, MESSAGE_PRIO priority, Poco::SynchronizedObject& done, long limitMs,
                      const char* operation, const char* refusal);

  /// Data thread: changes while messages run that may change the service's data (every message
  /// but a read, DataMessageBase::changesData) and when the queue opens. What the data thread
  /// derived from the data while it had one value is still valid while it keeps it.
  std::uint64_t changeCount() const { return m_worker.changeCount(); }
  /// Data thread: moves the change count for a message that counted as a read but changed the
  /// data (a query that pruned dangling references from the store).
  void countChange() { m_worker.countChange(); }

  /// The queue-critical flag that senders read before they queue: raised while the queue is at
  /// its critical fill level. Nothing sets the marks in this program, so it stays lowered
  /// unless an embedding sets them.
  bool isQueueCritical() const { return m_worker.isQueueCritical(); }
  /// Critical size (0: never critical) and the size at or below which the flag is lowered.
  void setQueueLimits(std::size_t criticalSize, std::size_t lowerSize) { m_worker.setQueueLimits(criticalSize, lowerSize); }

private:
  DataMessageWorker m_worker;
  Poco::Thread m_thread;
  bool m_started = false;
};

}  // namespace Util
}  // namespace Zuno
