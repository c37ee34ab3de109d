#pragma once

#include <Poco/PriorityNotificationQueue.h>
#include <Poco/Thread.h>

#include "Message/DataMessageWorker.h"

namespace Zuno {
namespace Util {

/// The data thread of one web-interface service: a priority queue of data messages served one
/// at a time by the thread "MessageSyncWorkerThread".
///
/// Threads: enqueueDataMessage from any thread; start, stop and destruction from the owner's.
/// After stop the data thread discards what is still queued (destroyData only, so waiting
/// senders are released) and ends; the destructor waits for it.
class MessageSync
{
public:
  MessageSync();
  virtual ~MessageSync();

  MessageSync(const MessageSync&) = delete;
  MessageSync& operator=(const MessageSync&) = delete;

  /// Opens the queue and starts the data thread. Called once.
  void start();
  /// Closes the queue; does not wait.
  void stop();

  bool isRunning() const;

  /// The native id of the data thread: a sender that runs on it must not wait for its own queue.
  Poco::Thread::TID getWorkerTID() const;

  /// True when queued (the caller's reference passes to the queue); false when the queue is
  /// closed (the message stays the caller's).
  bool enqueueDataMessage(DataMessageBase* message, MESSAGE_PRIO priority);

private:
  Poco::PriorityNotificationQueue m_queue;
  DataMessageWorker m_worker;
  Poco::Thread m_thread;
  bool m_started = false;
};

}  // namespace Util
}  // namespace Zuno
