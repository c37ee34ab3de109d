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

void PeriodicSubscriptionObject::subscribedDataChanged(ChangeOrigin /*origin*/)
{
  qev::MutexLock lock(m_mutex);
  if (!m_ended && elementsDueLocked())
  {
    scheduleLocked();
  }
}

bool PeriodicSubscriptionObject::tryToSendUpdate()
{
  {
    qev::MutexLock lock(m_mutex);
    if (m_ended)
    {
      // Taken out: no more periods.
      stopWaitingForRoomLocked();
      return true;
    }
    // Nothing before the initial update, which follows the acknowledgement of the subscribe.
    if (!m_initialised || !canSendNowLocked() || !hasRoomLocked())
    {
      return false;
    }
  }
  const SharedNotificationPtr data = loadForGroup();
  // Declared after the data: the lock goes first, and an answer whose last share this was is
  // freed without it.
  qev::MutexLock lock(m_mutex);
  countLoadLocked(data);
  if (m_ended)
  {
    stopWaitingForRoomLocked();
    return true;
  }
  if (data)
  {
    // A period whose text finds no room waits for it, without the text.
    sendLocked(data, Delivery::IF_ROOM);
  }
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
  if (!m_initialised)
  {
    // Nothing to send before the initial update: retry soon, but never in a tight loop.
    return std::max<Poco::UInt32>(1, std::min(RETRY_WITHOUT_DATA_MS, saturatedMs(m_interval)));
  }
  const Poco::UInt32 remaining = remainingMsLocked(m_interval);
  if (failedLoadsLocked() == 0)
  {
    return remaining;
  }
  // A period whose data could not be loaded is loaded again no sooner than the retry wait;
  // elements whose list could not be loaded are followed again after it, before the period.
  const Poco::UInt32 retry = loadRetryWaitLocked();
  return elementsDueLocked() ? retry : std::max(remaining, retry);
}

}  // namespace Service
}  // namespace Zuno
