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

SharedNotificationPtr OnChangeSubscriptionObject::subscribedDataChanged(const SharedNotificationPtr& changed)
{
  std::uint64_t stamp = 0;
  bool initialised = false;
  bool mayLoad = false;
  {
    // Counted before anything is loaded: a load under way elsewhere is older from now on, and
    // data parked for an earlier change is superseded.
    qev::MutexLock lock(m_mutex);
    if (m_ended)
    {
      // Taken out: nothing to load or send; the group's notification goes on to the next one.
      return changed;
    }
    stamp = countChangeLocked();
    m_updatePending = true;
    m_pendingData.reset();
    initialised = m_initialised;
    mayLoad = canSendNowLocked();
  }
  surveillance().update(this, SubscriptionSurveillance::TOTAL_START);
  SharedNotificationPtr result;
  bool loaded = false;
  if (initialised)
  {
    if (changed)
    {
      // The group's answer: the same data, written with this subscription's event.
      result = changed;
    }
    else if (mayLoad)
    {
      surveillance().update(this, SubscriptionSurveillance::LOADING_START);
      result = loadSharedNotification();
      surveillance().update(this, SubscriptionSurveillance::LOADING_END);
      loaded = true;
    }
  }
  else
  {
    ZUNO_LOG_WARNING << "subscribedDataChanged" << ": can't send update yet - subscription is not fully initialised"
                     << '\n';
  }

  qev::MutexLock lock(m_mutex);
  if (m_ended)
  {
    surveillance().update(this, SubscriptionSurveillance::RESET);
    return result ? result : changed;
  }
  if (loaded)
  {
    countLoadLocked(result);
  }
  if (!result || stamp != changeCountLocked() || !sendUpdateLocked(result))
  {
    ZUNO_LOG_DEBUG << "subscribedDataChanged" << ": can't send update directly - forward it to scheduler" << '\n';
    scheduleLocked();
  }
  // The group's answer goes on to the next subscription also when this one had no use for it.
  return result ? result : changed;
}

bool OnChangeSubscriptionObject::tryToSendUpdate()
{
  SharedNotificationPtr data;
  std::uint64_t stamp = 0;
  {
    qev::MutexLock lock(m_mutex);
    if (m_ended)
    {
      return true;
    }
    if (!m_updatePending)
    {
      ZUNO_LOG_WARNING << "tryToSendUpdate" << ": no change pending." << '\n';
      return true;
    }
    if (!m_initialised)
    {
      ZUNO_LOG_WARNING << "tryToSendUpdate" << ": subscription is not fully initialised yet." << '\n';
      return false;
    }
    // Parked data is always of the newest change: a change drops it.
    data.swap(m_pendingData);
    stamp = changeCountLocked();
  }
  const bool loaded = !data;
  if (loaded)
  {
    surveillance().update(this, SubscriptionSurveillance::LOADING_START);
    // The group's answer when another subscription of it has loaded since the change: a change
    // that came while the update limits ran is loaded once for the group, not once each.
    data = loadForGroup();
    surveillance().update(this, SubscriptionSurveillance::LOADING_END);
  }
  qev::MutexLock lock(m_mutex);
  if (m_ended)
  {
    // Taken out while loading: what was loaded is not for anybody any more.
    ZUNO_LOG_DEBUG << "tryToSendUpdate" << ": subscription ended while loading - data dropped." << '\n';
    surveillance().update(this, SubscriptionSurveillance::RESET);
    return true;
  }
  if (loaded)
  {
    countLoadLocked(data);
  }
  if (stamp != changeCountLocked())
  {
    // A change came meanwhile: its data, or the next load, is newer than this.
    ZUNO_LOG_DEBUG << "tryToSendUpdate" << ": a newer change came while loading - data dropped." << '\n';
    return !m_updatePending;
  }
  if (!data)
  {
    // The data could not be loaded (no answer of the data thread in time, a failed query): the
    // change stays pending, and the updater tries again after the retry wait.
    ZUNO_LOG_DEBUG << "tryToSendUpdate" << ": data could not be loaded - change kept pending, next try in "
                   << loadRetryWaitLocked() << "ms." << '\n';
    return false;
  }
  return sendUpdateLocked(data);
}

bool OnChangeSubscriptionObject::isNewNotification(const SharedNotificationPtr& data) const
{
  qev::MutexLock lock(m_mutex);
  return isNewNotificationLocked(data);
}

bool OnChangeSubscriptionObject::sendUpdate(const SharedNotificationPtr& data)
{
  qev::MutexLock lock(m_mutex);
  return sendUpdateLocked(data);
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

void OnChangeSubscriptionObject::sentLocked(const SharedNotificationPtr& notification, std::uint64_t /*stamp*/)
{
  m_lastFingerprint = notification->fingerprint(m_rule);
}

bool OnChangeSubscriptionObject::sendUpdateLocked(const SharedNotificationPtr& data)
{
  if (!m_updatePending)
  {
    surveillance().update(this, SubscriptionSurveillance::RESET);
    return true;
  }
  if (data)
  {
    ZUNO_LOG_DEBUG << "OnChangeSubscriptionObject: send update for " << Logging::clientText(getEvent().toString())
                   << '\n';
  }
  if (!canSendNowLocked())
  {
    m_pendingData = data;
    ZUNO_LOG_DEBUG << "sendUpdate" << ": can't send now - keep scheduled." << '\n';
    return false;
  }
  if (data)
  {
    surveillance().update(this, SubscriptionSurveillance::TOTAL_END);
    if (isNewNotificationLocked(data))
    {
      ZUNO_LOG_TRACE << "sendUpdate" << ": data is changed - send update" << '\n';
      if (!sendLocked(data, changeCountLocked(), Delivery::IF_ROOM))
      {
        // The client has not yet read enough of what went before: the change waits with its
        // data for the updater. Its cycle is measured: the wait is the client's.
        surveillance().update(this, SubscriptionSurveillance::RESET);
        m_pendingData = data;
        return false;
      }
    }
    else
    {
      ZUNO_LOG_TRACE << "sendUpdate" << ": data is unchanged - skip update" << '\n';
    }
  }
  surveillance().update(this, SubscriptionSurveillance::RESET);
  m_updatePending = false;
  return true;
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
  // A pending change without data loads at the next try: not sooner than the retry wait, so a
  // failing data source is not asked in a tight loop.
  return m_updatePending && !m_pendingData ? std::max(remaining, loadRetryWaitLocked()) : remaining;
}

void OnChangeSubscriptionObject::countLoadLocked(const SharedNotificationPtr& loaded)
{
  if (!loaded)
  {
    ++m_failedLoads;
  }
  else
  {
    m_failedLoads = 0;
  }
}

Poco::UInt32 OnChangeSubscriptionObject::loadRetryWaitLocked() const
{
  if (m_failedLoads == 0)
  {
    return RETRY_WITHOUT_DATA_MS;
  }
  // Doubled with every further failure: 10, 20, 40 ... ms, at most LOAD_RETRY_MAX_MS.
  const Poco::UInt32 doublings = std::min<Poco::UInt32>(m_failedLoads - 1, 16);
  return std::min<Poco::UInt32>(RETRY_WITHOUT_DATA_MS << doublings, LOAD_RETRY_MAX_MS);
}

}  // namespace Service
}  // namespace Zuno
