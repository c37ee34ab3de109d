#include "SubscriptionHandling/SubscriptionUpdater.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include <Poco/Exception.h>
#include <Poco/ThreadPool.h>

#include "Logging/Log.h"
#include "Util/DebugUtils.h"

namespace Zuno {
namespace Service {

const Poco::UInt32 SubscriptionUpdater::MAX_WAIT_MS = 5000;

SubscriptionUpdater::SubscriptionUpdater() = default;

SubscriptionUpdater::~SubscriptionUpdater()
{
  ZUNO_LOG_TRACE << "SubscriptionUpdater::dtor" << '\n';
  Registered dropped;
  {
    qev::MutexLock lock(m_mutex);
    dropped.swap(m_registered);
    m_shuttingDown = true;
    m_wakeRequested = true;
    m_wakeUp.notify_all();
    // The woken thread finds none of its subscriptions registered, sees the stop and leaves.
    lock.wait(m_loopEnded, [this]() QEV_NO_THREAD_SAFETY_ANALYSIS { return !m_loopActive; });
  }
}

void SubscriptionUpdater::add(SubscriptionObjectPtr subscription)
{
  if (subscription.isNull())
  {
    return;
  }
  qev::MutexLock membership(m_membershipMutex);
  {
    qev::MutexLock lock(m_mutex);
    if (m_shuttingDown)
    {
      return;
    }
    m_registered.emplace(subscription.get(), subscription);
  }
  // Registered first: a periodic subscription schedules itself from here.
  subscription->setScheduler(this);
}

void SubscriptionUpdater::remove(SubscriptionObjectPtr subscription)
{
  ZUNO_LOG_TRACE << "SubscriptionUpdater::remove" << '\n';
  qev::MutexLock membership(m_membershipMutex);
  SubscriptionObjectPtr share;
  {
    qev::MutexLock lock(m_mutex);
    const auto found = m_registered.find(subscription.get());
    if (found == m_registered.end())
    {
      ZUNO_LOG_DEBUG << "SubscriptionUpdater::remove: subscription not found" << '\n';
    }
    else
    {
      // Released after the lock: the last share may destroy the subscription.
      share.swap(found->second);
      m_registered.erase(found);
    }
  }
  if (subscription.isNull())
  {
    throw Poco::NullPointerException();
  }
  subscription->setScheduler(nullptr);
}

void SubscriptionUpdater::clear()
{
  ZUNO_LOG_TRACE << "SubscriptionUpdater::clear" << '\n';
  qev::MutexLock membership(m_membershipMutex);
  Registered moved;
  {
    qev::MutexLock lock(m_mutex);
    moved.swap(m_registered);
  }
  for (auto& entry : moved)
  {
    if (!entry.second.isNull())
    {
      entry.second->setScheduler(nullptr);
    }
  }
}

void SubscriptionUpdater::schedule(const SubscriptionObject* subscription)
{
  qev::MutexLock lock(m_mutex);
  addToSchedule(subscription);
  m_wakeRequested = true;
  m_wakeUp.notify_all();
}

Poco::UInt32 SubscriptionUpdater::nextWait(Poco::UInt32 wait, Poco::UInt32 idleTime)
{
  return wait >= idleTime ? idleTime : wait;
}

void SubscriptionUpdater::addToSchedule(const SubscriptionObject* subscription)
{
  if (m_shuttingDown)
  {
    ZUNO_LOG_DEBUG << "addToSchedule" << ": SubscriptionUpdater is shutting down." << '\n';
    return;
  }
  if (m_registered.find(subscription) == m_registered.end())
  {
    ZUNO_LOG_WARNING << "addToSchedule" << ": subscription not registered." << '\n';
    return;
  }
  if (std::find(m_schedule.begin(), m_schedule.end(), subscription) == m_schedule.end())
  {
    ZUNO_LOG_TRACE << "subscription scheduled" << '\n';
    m_schedule.push_back(subscription);
  }
  else
  {
    ZUNO_LOG_TRACE << "subscription already scheduled" << '\n';
  }
  if (!m_loopActive && !m_schedule.empty())
  {
    startLoop();
  }
}

void SubscriptionUpdater::startLoop()
{
  m_loopActive = true;
  try
  {
    Poco::ThreadPool::defaultPool().start(*this);
  }
  catch (...)
  {
    m_loopActive = false;
    throw;
  }
}

void SubscriptionUpdater::processSchedule()
{
  static const bool named = DebugUtils::setThreadName("SubscrUpdt", "SubscriptionUpdater::processSchedule");
  static_cast<void>(named);
  Schedule pass;
  try
  {
    ZUNO_LOG_TRACE << "started processSchedule" << '\n';
    Poco::UInt32 wait = 0;
    for (;;)
    {
      bool woken = false;
      std::size_t registered = 0;
      {
        qev::MutexLock lock(m_mutex);
        woken = lock.waitFor(m_wakeUp, std::chrono::milliseconds(wait),
                             [this]() QEV_NO_THREAD_SAFETY_ANALYSIS { return m_wakeRequested; });
        m_wakeRequested = false;
        pass.swap(m_schedule);
        registered = m_registered.size();
      }
      if (!woken && pass.empty())
      {
        wait = MAX_WAIT_MS;
      }
      else
      {
        ZUNO_LOG_TRACE << "check for update for " << pass.size() << " scheduled subscriptions (" << registered
                       << " registered)" << '\n';
        wait = processPass(pass);
      }
      qev::MutexLock lock(m_mutex);
      if (m_shuttingDown)
      {
        break;
      }
    }
  }
  catch (const Poco::Exception& e)
  {
    ZUNO_LOG_ERROR << "SubscriptionUpdater::" << "processSchedule" << " caught " << e.displayText() << '\n';
  }
  catch (const std::exception& e)
  {
    ZUNO_LOG_ERROR << "SubscriptionUpdater::" << "processSchedule" << " caught " << e.what() << '\n';
  }
  catch (...)
  {
    ZUNO_LOG_ERROR << "SubscriptionUpdater::" << "processSchedule" << " caught UNKNOWN exception" << '\n';
  }
  pass.clear();
  ZUNO_LOG_TRACE << "stopped processSchedule" << '\n';
  // The last touch of this object: afterwards a new scheduling may start the loop again on
  // another pooled thread, and the destructor may go on.
  qev::MutexLock lock(m_mutex);
  m_loopActive = false;
  if (!m_shuttingDown && !m_schedule.empty())
  {
    // Scheduled while this loop was ending on an error: started again for it at once, so that
    // it does not wait for somebody else to schedule.
    try
    {
      startLoop();
    }
    catch (const Poco::Exception& e)
    {
      ZUNO_LOG_ERROR << "SubscriptionUpdater::" << "processSchedule" << " caught " << e.displayText() << '\n';
    }
  }
  m_loopEnded.notify_all();
}

Poco::UInt32 SubscriptionUpdater::processPass(Schedule& pass)
{
  Poco::UInt32 wait = MAX_WAIT_MS;
  while (!pass.empty())
  {
    const SubscriptionObject* const identity = pass.front();
    SubscriptionObjectPtr subscription;
    {
      qev::MutexLock lock(m_mutex);
      pass.pop_front();
      const auto found = m_registered.find(identity);
      if (found == m_registered.end())
      {
        continue;
      }
      if (found->second.isNull())
      {
        ZUNO_LOG_DEBUG << "remove invalidated subscriptions" << '\n';
        m_registered.erase(found);
        continue;
      }
      subscription = found->second;
    }
    try
    {
      if (!subscription->tryToSendUpdate())
      {
        wait = nextWait(wait, subscription->getIdleTime());
        qev::MutexLock lock(m_mutex);
        ZUNO_LOG_DEBUG << "re-schedule subscription" << '\n';
        // Into the member schedule: taken up in the next pass, never twice in this one.
        addToSchedule(identity);
      }
    }
    catch (const Poco::Exception& e)
    {
      ZUNO_LOG_ERROR << "SubscriptionUpdater::" << "processSchedule" << ": Caught '" << e.displayText()
                     << "' while call of update subscription" << '\n';
    }
  }
  return wait;
}

}  // namespace Service
}  // namespace Zuno
