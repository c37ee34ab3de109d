#include "Message/MessageSync.h"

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
  if (m_started)
  {
    m_thread.join();
  }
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

}  // namespace Util
}  // namespace Zuno
