#pragma once

#include <atomic>

#include <Poco/Mutex.h>
#include <Poco/PriorityNotificationQueue.h>
#include <Poco/Runnable.h>

#include "Message/DataMessageBase.h"
#include "Util/IUncopyable.h"

namespace Zuno {
namespace Util {

/// Serves a data-message queue on the data thread.
///
/// Threads: enqueueDataMessage from any thread; run on the data thread; open/close from the
/// owner's thread. m_mutex makes enqueue and the open flag exclusive, so a message is either
/// queued before the queue closes or refused.
class DataMessageWorker : public IUncopyable, public Poco::Runnable
{
public:
  explicit DataMessageWorker(Poco::PriorityNotificationQueue& queue);

  void openQueue();
  void closeQueue();

  /// Open, or messages are still queued.
  bool isRunning() const;

  /// Queues the message (the caller's reference passes to the queue); false, with the message
  /// left to the caller, when the queue is closed.
  bool enqueueDataMessage(DataMessageBase* message, MESSAGE_PRIO priority);

  void run() override;

private:
  // where: the name of run, which the error lines carry.
  void execute(Poco::Notification* notification, const char* where);

  Poco::PriorityNotificationQueue& m_queue;
  std::atomic<bool> m_open{false};
  mutable Poco::Mutex m_mutex;
};

}  // namespace Util
}  // namespace Zuno
