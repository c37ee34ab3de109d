#pragma once

#include <atomic>
#include <cstddef>

#include <Poco/PriorityNotificationQueue.h>
#include <Poco/Runnable.h>

#include "Message/DataMessageBase.h"
#include "ThreadSafety/Mutex.h"
#include "Util/IUncopyable.h"

namespace Zuno {
namespace Util {

/// Serves a data-message queue on the data thread.
///
/// Threads: enqueueDataMessage from any thread; run on the data thread; open/close from the
/// owner's thread. m_mutex makes enqueue and the open flag exclusive, so a message is either
/// queued before the queue closes or refused; it guards the two marks. The fill-level check
/// also runs under m_mutex; the flag is atomic, so senders read it without the lock.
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

  /// Raised once the queue holds criticalSize messages (only with criticalSize above 0),
  /// lowered when it has fallen to lowerSize or below. Both marks are 0 unless set.
  bool isQueueCritical() const { return m_queueCritical; }
  void setQueueLimits(std::size_t criticalSize, std::size_t lowerSize);

  void run() override;

private:
  // where: the name of run, which the error lines carry.
  void execute(Poco::Notification* notification, const char* where);
  void checkFillLevel() QEV_EXCLUDES(m_mutex);
  void checkFillLevelLocked() QEV_REQUIRES(m_mutex);

  Poco::PriorityNotificationQueue& m_queue;
  mutable qev::Mutex m_mutex;
  // Written under m_mutex; atomic, so that the data thread reads it without the lock.
  std::atomic<bool> m_open{false};
  std::size_t m_criticalSize QEV_GUARDED_BY(m_mutex) = 0;
  std::size_t m_lowerSize QEV_GUARDED_BY(m_mutex) = 0;
  std::atomic<bool> m_queueCritical{false};
};

}  // namespace Util
}  // namespace Zuno
