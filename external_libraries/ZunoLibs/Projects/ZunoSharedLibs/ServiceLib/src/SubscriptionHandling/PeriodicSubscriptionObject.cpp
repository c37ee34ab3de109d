#include "SubscriptionHandling/PeriodicSubscriptionObject.h"

#include <algorithm>

namespace Zuno {
namespace Service {

PeriodicSubscriptionObject::PeriodicSubscriptionObject(const Net::WebSocketProxy& connection,
                                                       const Command::WebSocketRequestObject& request)
  : SubscriptionObject(connection, request),
    m_interval(request.hasInterval() ? request.getIntervalTimeSpan().totalMicroseconds() : 0)
{
}

PeriodicSubscriptionObject::~PeriodicSubscriptionObject() = default;

SharedNotificationPtr PeriodicSubscriptionObject::subscribedDataChanged(const SharedNotificationPtr& changed)
{
  std::uint64_t stamp = 0;
  {
    qev::MutexLock lock(m_mutex);
    if (m_ended)
    {
      // Taken out: nothing to load; the group's answer goes on to the next one.
      return changed;
    }
    stamp = countChangeLocked();
  }
  const SharedNotificationPtr result = changed ? changed : loadSharedNotification();
  qev::MutexLock lock(m_mutex);
  keepLocked(result, stamp);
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
  // Nothing before the initial update, which follows the acknowledgement of the subscribe.
  if (!m_initialised || !m_latestData || !canSendNowLocked())
  {
    return false;
  }
  // A period whose text finds no room in the send queue is tried again after ROOM_RETRY_MS.
  sendLocked(m_latestData, m_latestStamp, Delivery::IF_ROOM);
  return false;
}

void PeriodicSubscriptionObject::sentLocked(const SharedNotificationPtr& notification, std::uint64_t stamp)
{
  keepLocked(notification, stamp);
}

void PeriodicSubscriptionObject::keepLocked(const SharedNotificationPtr& notification, std::uint64_t stamp)
{
  // Data that could not be loaded leaves the newest data there is; data of an older change than
  // the one kept never replaces it.
  if (notification && (!m_latestData || stamp > m_latestStamp))
  {
    m_latestData = notification;
    m_latestStamp = stamp;
  }
}

SharedNotificationPtr PeriodicSubscriptionObject::getLatestData() const
{
  qev::MutexLock lock(m_mutex);
  return m_latestData;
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
  if (!m_initialised || !m_latestData)
  {
    // Nothing to send before the initial update or the first reported change: retry soon,
    // but never in a tight loop.
    return std::max<Poco::UInt32>(1, std::min(RETRY_WITHOUT_DATA_MS, saturatedMs(m_interval)));
  }
  return remainingMsLocked(m_interval);
}

}  // namespace Service
}  // namespace Zuno
