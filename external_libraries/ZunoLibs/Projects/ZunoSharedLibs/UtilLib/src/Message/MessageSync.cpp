/*
 * Pairs a DataMessageWorker with the Poco thread that runs its loop. start opens the queue, then
 * starts the thread, stop only closes the queue, and the destructor waits for the thread.
 * enqueueAndWait adds a bounded wait on an object the message notifies.
 */
#include "Message/MessageSync.h"

#include "Logging/Log.h"

namespace Zuno {
namespace Util {

MessageSync::MessageSync() : m_thread("MessageSyncWorkerThread") {}

MessageSync::~MessageSync()
{
  stop();
  if (m_started)
  {
    m_thread.join();
  }
}

void MessageSync::start()
{
  // A Poco thread is started again only after its earlier run has ended.
  if (m_started)
  {
    m_thread.join();
  }
  // The queue opens first because the loop ends at once if it finds the queue closed and empty.
  m_worker.openQueue();
  m_thread.start(m_worker);
  m_started = true;
}

void MessageSync::stop()
{
  m_worker.closeQueue();
}

bool MessageSync::isRunning() const
{
  return m_worker.isRunning();
}

Poco::Thread::TID MessageSync::getWorkerTID() const
{
  return m_thread.tid();
}

bool MessageSync::enqueueDataMessage(DataMessageBase* message, MESSAGE_PRIO priority)
{
  return m_worker.enqueueDataMessage(message, priority);
}

bool MessageSync::enqueueAndWait(DataMessageBase* message, MESSAGE_PRIO priority, Poco::SynchronizedObject& done,
                                 long limitMs, const char* operation, const char* refusal)
{
  if (!enqueueDataMessage(message, priority))
  {
    message->release();
    ZUNO_LOG_WARNING << operation << refusal << '\n';
    return false;
  }
  // On a time-out the message stays queued and may still run and notify done later.
  if (!done.tryWait(limitMs))
  {
    ZUNO_LOG_ERROR << operation << " No answer of the data thread within " << limitMs << " ms!" << '\n';
    return false;
  }
  return true;
}

}  // namespace Util
}  // namespace Zuno
