#include "SubscriptionHandling/OnChangeSubscriptionObject.h"

#include <algorithm>

#include "Command/WebSocketResponseObject.h"
#include "Logging/Log.h"
#include "SubscriptionHandling/SubscriptionSurveillance.h"

namespace Zuno {
namespace Service {

namespace {

/// Lists (the service list, a service's resources, a resource's elements) compare by their
/// items' ids; anything else as one object.
bool isList(Command::UrlPath::Characteristic characteristic)
{
  return characteristic == Command::UrlPath::ROOT || characteristic == Command::UrlPath::SERVICE ||
         characteristic == Command::UrlPath::RESOURCE;
}

SubscriptionSurveillance& surveillance()
{
  return SubscriptionSurveillance::instance();
}

}  // namespace

OnChangeSubscriptionObject::OnChangeSubscriptionObject(const Net::WebSocketProxy& connection,
                                                       const Command::WebSocketRequestObject& request)
  : SubscriptionObject(connection, request),
    m_updateLimit(request.getUpdateLimitTimeSpan().totalMicroseconds()),
    m_rule(isList(request.getUrlPath().getCharacteristic()) ? NotificationFingerprint::LIST_RULE
                                                              : NotificationFingerprint::OBJECT_RULE)
{
  surveillance().add(this);
}

OnChangeSubscriptionObject::~OnChangeSubscriptionObject()
{
  surveillance().remove(this);
}

void OnChangeSubscriptionObject::subscribedDataChanged(ChangeOrigin origin)
{
  qev::MutexLock lock(m_mutex);
  if (m_ended)
  {
    return;
  }
  // Counted before anything is loaded for it: a load under way is older from now on.
  countChangeLocked();
  const bool urgent = origin == ChangeOrigin::APPLICATION;
  if (m_updatePending && m_markHeld && (m_urgent || !urgent))
  {
    // One of many changes that a busy page sees while it waits (for room, its update limit, its
    // turn): the mark is all it needs, at the cost of a count.
    return;
  }
  m_updatePending = true;
  m_urgent = m_urgent || urgent;
  surveillance().update(this, SubscriptionSurveillance::TOTAL_START);
  if (!m_initialised)
  {
    ZUNO_LOG_WARNING << "subscribedDataChanged" << ": can't send update yet - subscription is not fully initialised"
                     << '\n';
  }
  m_markHeld = scheduleLocked();
}

bool OnChangeSubscriptionObject::tryToSendUpdate()
{
  std::uint64_t stamp = 0;
  {
    qev::MutexLock lock(m_mutex);
    if (m_ended)
    {
      stopWaitingForRoomLocked();
      return true;
    }
    if (!m_updatePending)
    {
      // Queued for its elements alone (autosubscribe) is no fault.
      if (!elementsDueLocked())
      {
        ZUNO_LOG_WARNING << "tryToSendUpdate" << ": no change pending." << '\n';
      }
      return true;
    }
    if (!m_initialised)
    {
      ZUNO_LOG_WARNING << "tryToSendUpdate" << ": subscription is not fully initialised yet." << '\n';
      return false;
    }
    if (!canSendNowLocked())
    {
      return false;
    }
    if (!hasRoomLocked())
    {
      // The client has not read enough of what went before: the mark waits, and nothing is
      // loaded for it until there is room. The wait is the client's, not measured.
      surveillance().update(this, SubscriptionSurveillance::RESET);
      return false;
    }
    stamp = changeCountLocked();
  }
  surveillance().update(this, SubscriptionSurveillance::LOADING_START);
  // The group's answer when another subscription of it has loaded since the change: a change is
  // loaded once for the group, not once each.
  const SharedNotificationPtr data = loadForGroup();
  surveillance().update(this, SubscriptionSurveillance::LOADING_END);
  // Declared after the data: the lock goes first, and an answer whose last share this was is
  // freed without it.
  qev::MutexLock lock(m_mutex);
  if (m_ended)
  {
    // Taken out while loading: what was loaded is not for anybody any more.
    ZUNO_LOG_DEBUG << "tryToSendUpdate" << ": subscription ended while loading - data dropped." << '\n';
    surveillance().update(this, SubscriptionSurveillance::RESET);
    stopWaitingForRoomLocked();
    return true;
  }
  countLoadLocked(data);
  if (!data)
  {
    // The data could not be loaded (no answer of the data thread in time, a failed query): the
    // mark stays, and the updater tries again after the retry wait.
    ZUNO_LOG_DEBUG << "tryToSendUpdate" << ": data could not be loaded - change kept pending, next try in "
                   << loadRetryWaitLocked() << "ms." << '\n';
    return false;
  }
  return sendUpdateLocked(data, stamp);
}

bool OnChangeSubscriptionObject::isNewNotification(const SharedNotificationPtr& data) const
{
  qev::MutexLock lock(m_mutex);
  return isNewNotificationLocked(data);
}

bool OnChangeSubscriptionObject::sendUpdate(const SharedNotificationPtr& data)
{
  qev::MutexLock lock(m_mutex);
  return sendUpdateLocked(data, changeCountLocked());
}

bool OnChangeSubscriptionObject::isNewNotificationLocked(const SharedNotificationPtr& data) const
{
  if (!data || !m_lastFingerprint)
  {
    return true;
  }
  // Data that cannot be compared (a list item that is no object) has no fingerprint and is
  // sent: the client rather gets a notification too many than misses a change.
  const std::optional<NotificationFingerprint> fingerprint = data->fingerprint(m_rule);
  return !fingerprint || *fingerprint != *m_lastFingerprint;
}

void OnChangeSubscriptionObject::sentLocked(const SharedNotificationPtr& notification)
{
  m_lastFingerprint = notification->fingerprint(m_rule);
}

bool OnChangeSubscriptionObject::sendUpdateLocked(const SharedNotificationPtr& data, std::uint64_t stamp)
{
  if (!m_updatePending)
  {
    surveillance().update(this, SubscriptionSurveillance::RESET);
    stopWaitingForRoomLocked();
    return true;
  }
  if (data)
  {
    ZUNO_LOG_DEBUG << "OnChangeSubscriptionObject: send update for " << Logging::clientText(getEvent().toString())
                   << '\n';
  }
  if (!canSendNowLocked())
  {
    ZUNO_LOG_DEBUG << "sendUpdate" << ": can't send now - keep scheduled." << '\n';
    return false;
  }
  if (data)
  {
    surveillance().update(this, SubscriptionSurveillance::TOTAL_END);
    if (isNewNotificationLocked(data))
    {
      ZUNO_LOG_TRACE << "sendUpdate" << ": data is changed - send update" << '\n';
      if (!sendLocked(data, Delivery::IF_ROOM))
      {
        // The client has not yet read enough of what went before: the mark waits, without the
        // answer, for room. Its cycle is measured: the wait is the client's.
        surveillance().update(this, SubscriptionSurveillance::RESET);
        return false;
      }
    }
    else
    {
      ZUNO_LOG_TRACE << "sendUpdate" << ": data is unchanged - skip update" << '\n';
      stopWaitingForRoomLocked();
    }
  }
  surveillance().update(this, SubscriptionSurveillance::RESET);
  // Data loaded while a newer change came serves only the changes before it.
  if (stamp == changeCountLocked())
  {
    m_updatePending = false;
    m_urgent = false;
  }
  return !m_updatePending;
}

bool OnChangeSubscriptionObject::canSendNowLocked() const
{
  return elapsedSinceLastUpdateLocked() >= m_updateLimit;
}

Poco::UInt32 OnChangeSubscriptionObject::getIdleTimeLocked() const
{
  if (!m_initialised)
  {
    return RETRY_WITHOUT_DATA_MS;
  }
  const Poco::UInt32 remaining = remainingMsLocked(m_updateLimit);
  // A mark whose data, or elements whose list, could not be loaded are loaded again no sooner
  // than the retry wait, so a failing data source is not asked in a tight loop.
  return (m_updatePending || elementsDueLocked()) && failedLoadsLocked() != 0
           ? std::max(remaining, loadRetryWaitLocked())
           : remaining;
}

}  // namespace Service
}  // namespace Zuno
