#include "Mapping/MappingServiceSubscrTrigger.h"

#include <Poco/Net/HTTPResponse.h>
#include <Poco/URI.h>

#include "Command/UrlPath.h"
#include "Command/WebSocketResponseObject.h"
#include "JSONDataCache/DBData/XObject.h"
#include "JSONDataCache/JSONDataCache.h"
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

namespace {

// Queues the message and waits until the data thread has run or discarded it. False, with the
// warning, when the queue refuses it; the message is then released here.
bool enqueueAndWait(Util::MessageSync& queue, Util::DataWaitMessageBase* message,
                    const Poco::SharedPtr<Poco::SynchronizedObject>& done, Util::MESSAGE_PRIO priority,
                    const char* operation)
{
  if (!queue.enqueueDataMessage(message, priority))
  {
    message->release();
    ZUNO_LOG_WARNING << operation << " Could not enqueue message!" << '\n';
    return false;
  }
  done->wait();
  return true;
}

}  // namespace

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

bool MappingServiceSubscrTrigger::onDataThread() const
{
  return m_messageSync.isDataThread();
}

bool MappingServiceSubscrTrigger::fetchData(const Service::SubscriptionRequest& subscription,
                                            Command::WebSocketResponseObject& notification) const
{
  JSONDataCache::JSONDataCache* cache = getDataCache();
  if (cache == nullptr)
  {
    ZUNO_LOG_ERROR << "JSONDataCache subsystem not found." << '\n';
    return false;
  }
  if (onDataThread())
  {
    ZUNO_LOG_TRACE << "fetchData with direct access" << '\n';
    return fetchDataSync(*cache, subscription, notification);
  }
  ZUNO_LOG_TRACE << "fetchData using EventQueue" << '\n';
  XODSubscriptionUpdateMessage::Parameter parameter(*cache, subscription, notification);
  Poco::SharedPtr<Poco::SynchronizedObject> done(new Poco::SynchronizedObject());
  return enqueueAndWait(m_messageSync, new XODSubscriptionUpdateMessage(&parameter, done), done,
                        Util::MESSAGE_PRIO_DATA, "fetchData") &&
         parameter.result;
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
  if (!verifySubscriptionDest(*cache, path))
  {
    payload.subscription.cancel(Service::SUBSCRIPTION_NOT_FOUND, "No such target for this port.");
  }
}

bool MappingServiceSubscrTrigger::verifySubscriptionDest(JSONDataCache::JSONDataCache& cache,
                                                         const UrlPath& url) const
{
  if (onDataThread())
  {
    ZUNO_LOG_TRACE << "verifyObjectExists with direct access" << '\n';
    return verifySubscriptionDestSync(cache, url);
  }
  ZUNO_LOG_TRACE << "verifyObjectExists using EventQueue" << '\n';
  bool result = false;
  Poco::SharedPtr<Poco::SynchronizedObject> done(new Poco::SynchronizedObject());
  return enqueueAndWait(m_messageSync, new XODSubscriptionVerifyMessage(cache, url, done, &result), done,
                        Util::MESSAGE_PRIO_SUBSCRIPTION_CHECK, "verifySubscriptionDest") &&
         result;
}

bool MappingServiceSubscrTrigger::fetchDataSync(JSONDataCache::JSONDataCache& cache,
                                                const Service::SubscriptionRequest& subscription,
                                                Command::WebSocketResponseObject& notification)
{
  const int status = cache.queryCache(subscription, notification, subscription.getLocalAddress().port());
  if (status == HTTPResponse::HTTP_OK)
  {
    return true;
  }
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
  if (cache.selectService(url.getService()).isNull())
  {
    return false;
  }
  switch (url.getCharacteristic())
  {
  case UrlPath::SERVICE:
    return true;
  case UrlPath::RESOURCE:
    return !cache.selectResource(url.getService(), url.getResource()).isNull();
  case UrlPath::ELEMENT:
  {
    DBData::XObject object;
    return cache.selectXObjectByUUID(url.getService(), url.getResource(), url.getElement(), object, 0, false);
  }
  default:
    return false;
  }
}

}  // namespace Mapping
}  // namespace Zuno
