#include "SubscriptionHandling/PeriodicSubscriptionObject.h"

#include <algorithm>

#include "Command/WebSocketResponseObject.h"

namespace Zuno {
namespace Service {

PeriodicSubscriptionObject::PeriodicSubscriptionObject(const Net::WebSocketProxy& connection,
                                                       const Command::WebSocketRequestObject& request)
  : SubscriptionObject(connection, request),
    m_interval(request.hasInterval() ? request.getIntervalTimeSpan().totalMicroseconds() : 0)
{
}

PeriodicSubscriptionObject::~PeriodicSubscriptionObject() = default;

NotificationPtr PeriodicSubscriptionObject::subscribedDataChanged(const NotificationPtr& changed)
{
  std::uint64_t stamp = 0;
  {
    qev::MutexLock lock(m_mutex);
    if (m_ended)
    {
      // Taken out: nothing to load; the group's notification goes on to the next one.
      return changed;
    }
    stamp = ++m_changeCount;
  }
  const NotificationPtr result = changed.isNull() ? loadNotificationData() : copyChangedNotification(*changed);
  qev::MutexLock lock(m_mutex);
  // Data that could not be loaded leaves the newest data there is; data of an older change than
  // the one kept never replaces it.
  if (!result.isNull() && stamp > m_latestStamp)
  {
    m_latestData = result;
    m_latestStamp = stamp;
  }
  return result;
}

bool PeriodicSubscriptionObject::tryToSendUpdate()
{
  qev::MutexLock lock(m_mutex);
  if (m_ended)
  {
    // Taken out: no more periods.
    return true;
  }
  if (m_latestData.isNull())
  {
    m_latestData = getLastNotificationDataLocked();
  }
  if (m_latestData.isNull() || !canSendNowLocked())
  {
    return false;
  }
  // The stored notification may still be read by the next subscription of its group on the
  // thread that reported the change: the new time stamp goes on a copy of our own.
  NotificationPtr renewed = new Command::WebSocketResponseObject(*m_latestData);
  renewed->setTimeStamp();
  sendLocked(renewed);
  m_latestData = renewed;
  return false;
}

Poco::Clock::ClockDiff PeriodicSubscriptionObject::nextPeriodicUpdate() const
{
  qev::MutexLock lock(m_mutex);
  return std::max<Poco::Clock::ClockDiff>(0, m_interval - elapsedSinceLastUpdateLocked());
}

bool PeriodicSubscriptionObject::canSendNowLocked() const
{
  return elapsedSinceLastUpdateLocked() >= m_interval;
}

Poco::UInt32 PeriodicSubscriptionObject::getIdleTimeLocked() const
{
  if (m_latestData.isNull() && getLastNotificationDataLocked().isNull())
  {
    // Nothing to send before the initial update or the first reported change: retry soon,
    // but never in a tight loop.
    return std::max<Poco::UInt32>(1, std::min(RETRY_WITHOUT_DATA_MS, saturatedMs(m_interval)));
  }
  return remainingMsLocked(m_interval);
}

}  // namespace Service
}  // namespace Zuno
