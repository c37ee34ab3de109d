/*
 * Reads the service database for the subscription engine: fetchData fills a notification, and
 * checkNewSubscription cancels a subscription whose URL names nothing. Both first ask
 * onDataThread. On the data thread, the static Sync functions read the cache directly. On any
 * other thread, the work is wrapped in an update or verify message, enqueued on m_messageSync and
 * waited for at most m_waitLimitMs. The messages call the same Sync functions back, so both routes
 * read the cache the same way, and results return through objects that the message and the caller
 * share.
 */
#include "Mapping/MappingServiceSubscrTrigger.h"

#include <algorithm>

#include <Poco/Net/HTTPResponse.h>
#include <Poco/URI.h>

#include "Command/UrlPath.h"
#include "Command/WebSocketResponseObject.h"
#include "JSONDataCache/DBData/XObject.h"
#include "JSONDataCache/JSONDataCache.h"
#include "Logging/LineLimitScope.h"
#include "Logging/Log.h"
#include "Mapping/XODSubscriptionUpdateMessage.h"
#include "Mapping/XODSubscriptionVerifyMessage.h"
#include "Message/MessageSync.h"
#include "SubscriptionHandling/SubscriptionRequest.h"
#include "SubscriptionHandling/SubscriptionSubscribingEventPayload.h"

namespace Zuno {
namespace Mapping {

using Command::UrlPath;
using Poco::Net::HTTPResponse;

MappingServiceSubscrTrigger::MappingServiceSubscrTrigger(Util::MessageSync& messageSync,
                                                         JSONDataCache::JSONDataCache* dataCache)
  : m_messageSync(messageSync), m_dataCache(dataCache)
{
}

MappingServiceSubscrTrigger::~MappingServiceSubscrTrigger() = default;

JSONDataCache::JSONDataCache* MappingServiceSubscrTrigger::getDataCache() const
{
  return m_dataCache;
}

void MappingServiceSubscrTrigger::setWaitLimit(std::chrono::milliseconds limit)
{
  // Clamped to at least 1 ms: a limit of 0 or -5 ms is stored as 1, and 250 ms stays 250.
  m_waitLimitMs = std::max<long>(1, static_cast<long>(limit.count()));
}

std::chrono::milliseconds MappingServiceSubscrTrigger::getWaitLimit() const
{
  return std::chrono::milliseconds(m_waitLimitMs.load());
}

bool MappingServiceSubscrTrigger::onDataThread() const
{
  return m_messageSync.isDataThread();
}

bool MappingServiceSubscrTrigger::fetchData(const Service::SubscriptionRequest& subscription,
                                            Command::WebSocketResponseObject& notification,
                                            Service::ChangeOrigin origin) const
{
  JSONDataCache::JSONDataCache* cache = getDataCache();
  // Without a cache there is nothing to read, so the notification is not sent.
  if (cache == nullptr)
  {
    ZUNO_LOG_ERROR << "JSONDataCache subsystem not found." << '\n';
    return false;
  }
  // Queuing and waiting here would block the very thread that has to process the message, so the
  // cache is read directly.
  if (onDataThread())
  {
    ZUNO_LOG_TRACE << "fetchData with direct access" << '\n';
    return fetchDataSync(*cache, subscription, notification);
  }
  ZUNO_LOG_TRACE << "fetchData using EventQueue" << '\n';
  // The parameter holds its own copies and is shared with the message, so a message processed
  // after the wait ran out writes into those copies, never into the caller's notification.
  const Poco::SharedPtr<XODSubscriptionUpdateMessage::Parameter> parameter(
    new XODSubscriptionUpdateMessage::Parameter(*cache, subscription, notification));
  Poco::SharedPtr<Poco::SynchronizedObject> done(new Poco::SynchronizedObject());
  const Util::MESSAGE_PRIO priority = origin == Service::ChangeOrigin::APPLICATION
                                        ? Util::MESSAGE_PRIO_APPLICATION_LOAD
                                        : Util::MESSAGE_PRIO_DATA;
  // When the enqueue or the wait fails, the caller's notification is left as it was given.
  if (!m_messageSync.enqueueAndWait(new XODSubscriptionUpdateMessage(parameter, done), priority, *done,
                                    m_waitLimitMs.load(), "fetchData", " Could not enqueue message!"))
  {
    return false;
  }
  // Copied back only after a successful wait, once processData has written the parameter on the
  // data thread.
  notification = parameter->notification;
  return parameter->result;
}

void MappingServiceSubscrTrigger::checkNewSubscription(Service::SubscriptionSubscribingEventPayload& payload)
{
  JSONDataCache::JSONDataCache* cache = getDataCache();
  if (cache == nullptr)
  {
    ZUNO_LOG_ERROR << "JSONDataCache subsystem not found." << '\n';
    payload.subscription.cancel(Service::SUBSCRIPTION_UNAVAILABLE, "internal server error");
    return;
  }
  const UrlPath path(Poco::URI(payload.subscription.getUri()));
  bool exists = false;
  // Three outcomes: checkTarget false gives 503 (unavailable), exists false gives 404 (not found),
  // and otherwise the subscription is left untouched.
  if (!checkTarget(*cache, path, exists))
  {
    // Not known to be missing: the data thread could not be asked.
    payload.subscription.cancel(Service::SUBSCRIPTION_UNAVAILABLE, "internal server error");
  }
  else if (!exists)
  {
    payload.subscription.cancel(Service::SUBSCRIPTION_NOT_FOUND, "No such target for this port.");
  }
}

bool MappingServiceSubscrTrigger::verifySubscriptionDest(JSONDataCache::JSONDataCache& cache,
                                                         const UrlPath& url) const
{
  bool exists = false;
  // exists is read only when checkTarget could answer; otherwise its initial false stands.
  return checkTarget(cache, url, exists) && exists;
}

bool MappingServiceSubscrTrigger::checkTarget(JSONDataCache::JSONDataCache& cache, const UrlPath& url,
                                              bool& exists) const
{
  if (onDataThread())
  {
    ZUNO_LOG_TRACE << "verifyObjectExists with direct access" << '\n';
    exists = verifySubscriptionDestSync(cache, url);
    return true;
  }
  ZUNO_LOG_TRACE << "verifyObjectExists using EventQueue" << '\n';
  // Shared, and starting false, so that the message can still write the result after this caller
  // stopped waiting.
  const Poco::SharedPtr<bool> result(new bool(false));
  Poco::SharedPtr<Poco::SynchronizedObject> done(new Poco::SynchronizedObject());
  if (!m_messageSync.enqueueAndWait(new XODSubscriptionVerifyMessage(cache, url, done, result),
                                    Util::MESSAGE_PRIO_SUBSCRIPTION_CHECK, *done, m_waitLimitMs.load(),
                                    "verifySubscriptionDest", " Could not enqueue message!"))
  {
    return false;
  }
  exists = *result;
  return true;
}

bool MappingServiceSubscrTrigger::fetchDataSync(JSONDataCache::JSONDataCache& cache,
                                                const Service::SubscriptionRequest& subscription,
                                                Command::WebSocketResponseObject& notification)
{
  // A load is work its client asked for: what it logs (a page out of range, at every change) is
  // held to its connection's limit like the lines of the client's refused requests.
  const Logging::LineLimitScope limited(subscription.getLineLimit());
  const int status = cache.queryCache(subscription, notification, subscription.getLocalAddress().port());
  if (status == HTTPResponse::HTTP_OK)
  {
    return true;
  }
  // Example: a subscription to an element that was deleted gets 404 from the query. The
  // notification becomes 410 and is still sent, so the subscriber learns the element is gone. A
  // 404 for a service or resource URL falls through to the error below.
  if (status == HTTPResponse::HTTP_NOT_FOUND && subscription.getUrlPath().getCharacteristic() == UrlPath::ELEMENT)
  {
    notification.setError(HTTPResponse::HTTP_GONE, "element has gone");
    return true;
  }
  ZUNO_LOG_ERROR << "Cache query returned: "
                 << HTTPResponse::getReasonForStatus(static_cast<HTTPResponse::HTTPStatus>(status)) << '\n';
  return false;
}

bool MappingServiceSubscrTrigger::verifySubscriptionDestSync(JSONDataCache::JSONDataCache& cache,
                                                             const UrlPath& url)
{
  // Every characteristic needs the service first, so a missing service means no target at all.
  if (cache.selectService(url.getService()).isNull())
  {
    return false;
  }
  // Walks only as deep as the URL goes: a SERVICE URL is met by the service alone, a RESOURCE URL
  // needs the resource too, and an ELEMENT URL needs the object found by its UUID.
  switch (url.getCharacteristic())
  {
  case UrlPath::SERVICE:
    return true;
  case UrlPath::RESOURCE:
    return !cache.selectResource(url.getService(), url.getResource()).isNull();
  case UrlPath::ELEMENT:
  {
    DBData::XObject object;
    // The object that is read is thrown away; only whether the select found it counts.
    return cache.selectXObjectByUUID(url.getService(), url.getResource(), url.getElement(), object, 0, false);
  }
  default:
    return false;
  }
}

}  // namespace Mapping
}  // namespace Zuno
