#include "SubscriptionHandling/SubscriptionUpdater.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include <Poco/Exception.h>
#include <Poco/ThreadPool.h>

#include "Logging/Log.h"
#include "Util/DebugUtils.h"

namespace Zuno {
namespace Service {

const Poco::UInt32 SubscriptionUpdater::MAX_WAIT_MS = 5000;

SubscriptionUpdater::SubscriptionUpdater(ElementsHandler elements) : m_elements(std::move(elements)) {}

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
    m_registered.emplace(subscription.get(), Entry{subscription});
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
      leaveLineLocked(found->first, found->second);
      // Released after the lock: the last share may destroy the subscription.
      share.swap(found->second.subscription);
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
    m_lines.clear();
  }
  for (auto& entry : moved)
  {
    if (!entry.second.subscription.isNull())
    {
      entry.second.subscription->setScheduler(nullptr);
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
  const auto found = m_registered.find(subscription);
  if (found == m_registered.end())
  {
    ZUNO_LOG_WARNING << "addToSchedule" << ": subscription not registered." << '\n';
    return;
  }
  Entry& entry = found->second;
  if (entry.scheduled)
  {
    ZUNO_LOG_TRACE << "subscription already scheduled" << '\n';
  }
  else if (entry.inLine && !hasTurnLocked(subscription, entry, entry.lineKey))
  {
    // A mark in its connection's line: its turn schedules it.
    ZUNO_LOG_TRACE << "subscription waits for its turn" << '\n';
  }
  else
  {
    ZUNO_LOG_TRACE << "subscription scheduled" << '\n';
    m_schedule.push_back(subscription);
    entry.scheduled = true;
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
        // Each stays marked scheduled until its try takes it: scheduled again before that, it is
        // tried once, with what is pending then.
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
      if (m_shuttingDown)
      {
        // Every try may load: a stop does not wait for the rest of a long pass.
        pass.clear();
        break;
      }
      const auto found = m_registered.find(identity);
      if (found == m_registered.end())
      {
        continue;
      }
      if (found->second.subscription.isNull())
      {
        ZUNO_LOG_DEBUG << "remove invalidated subscriptions" << '\n';
        m_registered.erase(found);
        continue;
      }
      if (!found->second.scheduled)
      {
        continue;  // tried since it was queued
      }
      found->second.scheduled = false;
      subscription = found->second.subscription;
    }
    bool done = true;
    bool waitingForRoom = false;
    try
    {
      done = subscription->tryToSendUpdate();
      waitingForRoom = !done && subscription->isWaitingForRoom();
      if (!done)
      {
        wait = nextWait(wait, subscription->getIdleTime());
      }
    }
    catch (const Poco::Exception& e)
    {
      ZUNO_LOG_ERROR << "SubscriptionUpdater::" << "processSchedule" << ": Caught '" << e.displayText()
                     << "' while call of update subscription" << '\n';
      done = true;
    }
    catch (...)
    {
      // The thread ends on it: the subscription keeps no turn that nobody would give on.
      qev::MutexLock lock(m_mutex);
      const auto found = m_registered.find(identity);
      if (found != m_registered.end())
      {
        leaveLineLocked(identity, found->second);
      }
      throw;
    }
    if (subscription->takeElementsDue() && m_elements && !followElements(*subscription))
    {
      // Its elements stay due: tried again after the retry wait, whatever its try said.
      done = false;
      wait = nextWait(wait, subscription->getIdleTime());
    }
    // Asked without this lock: the subscription's lock comes first. A subscription that waits
    // for room sent nothing: its last notification is the one that places it in the line.
    const Poco::Clock::ClockVal lastSent = waitingForRoom ? subscription->getLastUpdate().raw() : 0;
    qev::MutexLock lock(m_mutex);
    const auto found = m_registered.find(identity);
    if (found == m_registered.end())
    {
      continue;
    }
    if (waitingForRoom)
    {
      joinLineLocked(identity, found->second, lastSent);
    }
    else
    {
      leaveLineLocked(identity, found->second);
    }
    if (!done)
    {
      ZUNO_LOG_DEBUG << "re-schedule subscription" << '\n';
      // Into the member schedule: taken up in the next pass, never twice in this one.
      addToSchedule(identity);
    }
  }
  return wait;
}

bool SubscriptionUpdater::hasRoomTurn(const SubscriptionObject* subscription, Poco::Clock::ClockVal lastSent) const
{
  qev::MutexLock lock(m_mutex);
  const auto found = m_registered.find(subscription);
  return found == m_registered.end() || hasTurnLocked(subscription, found->second, lastSent);
}

bool SubscriptionUpdater::followElements(SubscriptionObject& subscription)
{
  // One collection that fails keeps no other subscription from its turn, and follows its
  // elements again after its retry wait.
  bool followed = false;
  try
  {
    followed = m_elements(subscription);
  }
  catch (const Poco::Exception& exception)
  {
    ZUNO_LOG_ERROR << "autosubscribe: " << Logging::clientText(subscription.getUri().toString()) << ": "
                   << exception.displayText() << '\n';
  }
  catch (const std::exception& exception)
  {
    ZUNO_LOG_ERROR << "autosubscribe: " << Logging::clientText(subscription.getUri().toString()) << ": "
                   << exception.what() << '\n';
  }
  catch (...)
  {
    ZUNO_LOG_ERROR << "autosubscribe: " << Logging::clientText(subscription.getUri().toString())
                   << ": unknown exception" << '\n';
  }
  subscription.elementsFollowed(followed);
  return followed;
}

bool SubscriptionUpdater::hasTurnLocked(const SubscriptionObject* subscription, const Entry& entry,
                                        Poco::Clock::ClockVal lastSent) const
{
  const auto line = m_lines.find(entry.subscription->getWebSocket());
  if (line == m_lines.end())
  {
    return true;
  }
  const Line::value_type& first = *line->second.begin();
  return entry.inLine ? first.second == subscription : Line::value_type(lastSent, subscription) < first;
}

void SubscriptionUpdater::joinLineLocked(const SubscriptionObject* subscription, Entry& entry,
                                         Poco::Clock::ClockVal lastSent)
{
  if (!entry.inLine)
  {
    ZUNO_LOG_TRACE << "subscription waits for room in its connection's line" << '\n';
    m_lines[entry.subscription->getWebSocket()].emplace(lastSent, subscription);
    entry.inLine = true;
    entry.lineKey = lastSent;
  }
}

void SubscriptionUpdater::leaveLineLocked(const SubscriptionObject* subscription, Entry& entry)
{
  if (!entry.inLine)
  {
    return;
  }
  entry.inLine = false;
  const auto line = m_lines.find(entry.subscription->getWebSocket());
  if (line == m_lines.end())
  {
    return;
  }
  Line& waiting = line->second;
  const auto place = waiting.find(Line::value_type(entry.lineKey, subscription));
  if (place == waiting.end())
  {
    return;
  }
  const bool first = place == waiting.begin();
  waiting.erase(place);
  if (waiting.empty())
  {
    m_lines.erase(line);
  }
  else if (first)
  {
    // The next one's turn.
    addToSchedule(waiting.begin()->second);
    m_wakeRequested = true;
    m_wakeUp.notify_all();
  }
}

}  // namespace Service
}  // namespace Zuno
