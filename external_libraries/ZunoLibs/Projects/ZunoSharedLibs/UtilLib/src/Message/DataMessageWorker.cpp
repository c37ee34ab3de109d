#include "Message/DataMessageWorker.h"

#include <Poco/Exception.h>

#include "Logging/Log.h"

namespace Zuno {
namespace Util {

namespace {
constexpr long WAIT_SLICE_MS = 100;

bool isReportedFillLevel(int size)
{
  return size % 10 == 9;
}
}  // namespace

DataMessageWorker::DataMessageWorker(Poco::PriorityNotificationQueue& queue) : m_queue(queue) {}

void DataMessageWorker::openQueue()
{
  qev::MutexLock lock(m_mutex);
  m_open = true;
}

void DataMessageWorker::closeQueue()
{
  qev::MutexLock lock(m_mutex);
  m_open = false;
}

bool DataMessageWorker::isRunning() const
{
  qev::MutexLock lock(m_mutex);
  return m_open || !m_queue.empty();
}

bool DataMessageWorker::enqueueDataMessage(DataMessageBase* message, MESSAGE_PRIO priority)
{
  int size = 0;
  {
    qev::MutexLock lock(m_mutex);
    if (!m_open)
    {
      return false;
    }
    m_queue.enqueueNotification(Poco::Notification::Ptr(message), priority);
    size = m_queue.size();
    checkFillLevelLocked();
  }
  if (isReportedFillLevel(size))
  {
    ZUNO_LOG_INFO << "enqueueDataMessage" << ": Message queue size increased to: " << size << '\n';
  }
  return true;
}

void DataMessageWorker::setQueueLimits(std::size_t criticalSize, std::size_t lowerSize)
{
  qev::MutexLock lock(m_mutex);
  m_criticalSize = criticalSize;
  m_lowerSize = lowerSize;
  checkFillLevelLocked();
}

void DataMessageWorker::checkFillLevel()
{
  qev::MutexLock lock(m_mutex);
  checkFillLevelLocked();
}

void DataMessageWorker::checkFillLevelLocked()
{
  // Under m_mutex and on the size of this moment, so the last check after the last change of
  // the queue decides; a size taken earlier could raise the flag after the queue has drained.
  const std::size_t size = static_cast<std::size_t>(m_queue.size());
  const std::size_t critical = m_criticalSize;
  if (critical > 0 && size >= critical)
  {
    m_queueCritical = true;
  }
  else if (size <= m_lowerSize)
  {
    m_queueCritical = false;
  }
}

namespace {
// Runs one step of a message; what it throws is logged and goes no further.
template <typename Step>
void guarded(Step&& step, const char* where)
{
  try
  {
    step();
  }
  catch (const Poco::Exception& e)
  {
    ZUNO_LOG_ERROR << where << ": " << e.displayText() << '\n';
  }
  catch (...)
  {
    ZUNO_LOG_ERROR << where << ": unknown exception!" << '\n';
  }
}
}  // namespace

void DataMessageWorker::execute(Poco::Notification* notification, const char* where)
{
  auto* message = dynamic_cast<DataMessageBase*>(notification);
  if (message == nullptr)
  {
    return;
  }
  if (m_open)
  {
    guarded([message] { message->processData(); }, where);
  }
  guarded([message] { message->destroyData(); }, where);
}

void DataMessageWorker::run()
{
  const char* const where = __PRETTY_FUNCTION__;
  while (isRunning())
  {
    Poco::Notification::Ptr notification(m_queue.waitDequeueNotification(WAIT_SLICE_MS));
    if (!notification.isNull())
    {
      checkFillLevel();
    }
    while (!notification.isNull())
    {
      execute(notification.get(), where);
      if (!isRunning())
      {
        return;
      }
      notification = m_queue.dequeueNotification();
      if (notification.isNull())
      {
        break;
      }
      checkFillLevel();
      const int size = m_queue.size();
      if (isReportedFillLevel(size))
      {
        ZUNO_LOG_INFO << where << ": Message queue size decreased to: " << size << '\n';
      }
    }
  }
}

}  // namespace Util
}  // namespace Zuno
