#include "Message/DataMessageWorker.h"

#include <algorithm>

#include <Poco/Exception.h>

#include "Logging/Log.h"

namespace Zuno {
namespace Util {

namespace {
// The worker whose loop the calling thread runs, if any.
thread_local const DataMessageWorker* runningWorker = nullptr;

bool isReportedFillLevel(std::size_t size)
{
  return size % 10 == 9;
}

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

DataMessageWorker::DataMessageWorker() = default;

DataMessageWorker::~DataMessageWorker()
{
  qev::MutexLock lock(m_mutex);
  for (std::size_t i = m_next; i < m_batch.size(); ++i)
  {
    m_batch[i].message->release();
  }
  for (const Entry& entry : m_arrivals)
  {
    entry.message->release();
  }
}

void DataMessageWorker::openQueue()
{
  qev::MutexLock lock(m_mutex);
  m_open = true;
  // What was derived before a stop may be outdated by writes made while no data thread ran.
  m_changes.fetch_add(1, std::memory_order_relaxed);
}

void DataMessageWorker::closeQueue()
{
  bool wake = false;
  {
    qev::MutexLock lock(m_mutex);
    m_open = false;
    wake = m_sleeping;
    m_sleeping = false;
  }
  if (wake)
  {
    m_wake.notify_one();
  }
}

bool DataMessageWorker::isRunning() const
{
  return m_open || m_size > 0;
}

bool DataMessageWorker::enqueueDataMessage(DataMessageBase* message, MESSAGE_PRIO priority)
{
  std::size_t size = 0;
  bool wake = false;
  {
    qev::MutexLock lock(m_mutex);
    if (!m_open)
    {
      return false;
    }
    m_arrivals.push_back(Entry{priority, message});
    m_arrived = true;
    size = ++m_size;
    checkFillLevelLocked();
    // Only a sleeping data thread is woken, and only by the first message since it slept.
    wake = m_sleeping;
    m_sleeping = false;
  }
  if (wake)
  {
    m_wake.notify_one();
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
  // Under m_mutex and on the size of this moment. The size falls without the lock, but the
  // data thread checks again under it after every take while the flag is raised and before it
  // sleeps, so a flag raised on an older size does not outlive the queue's draining.
  const std::size_t size = m_size;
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

void DataMessageWorker::joinArrivalsLocked()
{
  m_batch.erase(m_batch.begin(), m_batch.begin() + static_cast<std::ptrdiff_t>(m_next));
  m_next = 0;
  for (const Entry& arrival : m_arrivals)
  {
    const auto place = std::upper_bound(m_batch.begin(), m_batch.end(), arrival.priority,
                                        [](int priority, const Entry& queued) { return priority < queued.priority; });
    m_batch.insert(place, arrival);
  }
  m_arrivals.clear();
  m_arrived = false;
}

DataMessageBase* DataMessageWorker::take(bool& afterWait)
{
  afterWait = false;
  if (m_next == m_batch.size() || m_arrived)
  {
    qev::MutexLock lock(m_mutex);
    if (m_next == m_batch.size() && m_arrivals.empty())
    {
      afterWait = true;
      checkFillLevelLocked();
      while (m_arrivals.empty() && m_open)
      {
        m_sleeping = true;
        lock.wait(m_wake, [this]() QEV_REQUIRES(m_mutex) { return !m_sleeping; });
      }
      m_sleeping = false;
      if (m_arrivals.empty())
      {
        return nullptr;  // closed, and nothing is left
      }
    }
    joinArrivalsLocked();
  }
  DataMessageBase* message = m_batch[m_next++].message;
  --m_size;
  if (m_queueCritical)
  {
    checkFillLevel();
  }
  return message;
}

void DataMessageWorker::execute(DataMessageBase& message, const char* where)
{
  if (m_open)
  {
    if (message.changesData())
    {
      m_changes.fetch_add(1, std::memory_order_relaxed);
    }
    guarded([&message] { message.processData(); }, where);
  }
  guarded([&message] { message.destroyData(); }, where);
}

bool DataMessageWorker::isStoppingOnThisThread()
{
  return runningWorker != nullptr && !runningWorker->m_open;
}

void DataMessageWorker::run()
{
  struct Running
  {
    explicit Running(const DataMessageWorker* worker) { runningWorker = worker; }
    ~Running() { runningWorker = nullptr; }
  } running(this);
  const char* const where = __PRETTY_FUNCTION__;
  bool afterWait = false;
  while (DataMessageBase* message = take(afterWait))
  {
    if (!afterWait)
    {
      const std::size_t size = m_size;
      if (isReportedFillLevel(size))
      {
        ZUNO_LOG_INFO << where << ": Message queue size decreased to: " << size << '\n';
      }
    }
    execute(*message, where);
    message->release();
  }
}

}  // namespace Util
}  // namespace Zuno
