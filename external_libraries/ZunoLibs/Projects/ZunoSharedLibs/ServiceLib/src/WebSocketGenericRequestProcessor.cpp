#include "WebSocketGenericRequestProcessor.h"

#include <utility>

#include <Poco/Net/HTTPResponse.h>
#include <Poco/URI.h>

#include "AccessDecision.h"
#include "Command/WebSocketRequestObject.h"
#include "Command/WebSocketResponseObject.h"
#include "Http/Header.h"
#include "Logging/Log.h"
#include "SubscriptionHandling/ISubscriptionDelegateFactory.h"
#include "SubscriptionHandling/SubscriptionManager.h"
#include "Websocket/WebSocketProxy.h"
#include "Websocket/WebsocketEventPayload.h"

namespace Zuno {
namespace Service {

using Command::WebSocketRequestObject;
using Command::WebSocketResponseObject;

namespace {

const char* const DATA_REFUSED = "The service registry can emit 'data' events but does not receive those.";
const char* const ACCESS_REFUSED = "access forbidden";

void reply(const Net::WebsocketDataEventPayload& payload, const WebSocketResponseObject& response)
{
  payload.websocket.write(response.toJsonString());
}

void replyError(const Net::WebsocketDataEventPayload& payload, const WebSocketRequestObject& request,
                WebSocketResponseObject::RequestError error)
{
  reply(payload, WebSocketResponseObject(request, error, ""));
}

/// The deleter of a limiter that is shared: whoever lets it go last writes its count. It keeps the
/// total the limiter stands within (if any) and a copy of the clock, so that it depends on nothing
/// of the processor, which may have gone by then. It lets the total go with the limiter: the
/// deleter itself lives on with the control block as long as a route (a weak pointer) does, and
/// the total, its count and its thread must not wait for the last subscription that carries one.
struct FlushWhenLetGo
{
  Logging::LineLimitScope::Clock clock;
  mutable std::shared_ptr<Logging::LineLimiter> total;

  void operator()(Logging::LineLimiter* ending) const
  {
    ending->flush(clock());
    delete ending;
    total.reset();
  }
};

/// The local address followed by the message as it may be logged (credentials redacted).
std::string describe(const Net::WebsocketDataEventPayload& payload, const char* separator = "")
{
  return payload.websocket.address().toString() + separator + Net::Header::loggableJsonText(payload.data);
}

}  // namespace

WebSocketGenericRequestProcessor::WebSocketGenericRequestProcessor(
  SubscriptionManager* subscriptionManager, const Poco::SharedPtr<ISubscriptionDelegateFactory>& delegateFactory,
  Logging::LineLimitScope::Clock clock)
  : m_subscriptionManager(subscriptionManager),
    m_delegateFactory(delegateFactory),
    m_clock(std::move(clock)),
    m_total(new Logging::LineLimiter("WebSocket connections", LOG_LINES_PER_WINDOW_IN_ALL, m_clock),
            FlushWhenLetGo{m_clock, nullptr})
{
}

WebSocketGenericRequestProcessor::~WebSocketGenericRequestProcessor()
{
  Limiters limiters;
  {
    qev::MutexLock lock(m_limitersMutex);
    std::swap(limiters, m_limiters);
  }
  limiters.clear();
  // The total's count is written when the last of its limiters has gone, here unless a load
  // still holds one.
  m_total.reset();
}

void WebSocketGenericRequestProcessor::webSocketRequestReceived(const Net::WebsocketDataEventPayload& payload)
{
  const std::shared_ptr<Logging::LineLimiter> limiter = limiterOf(payload.websocket);
  const Logging::LineLimitScope limited(*limiter, m_clock);
  handle(payload, limiter);
}

void WebSocketGenericRequestProcessor::connectionClosed(const Net::WebsocketEventPayload& payload)
{
  std::shared_ptr<Logging::LineLimiter> limiter;
  {
    qev::MutexLock lock(m_limitersMutex);
    const auto it = m_limiters.find(payload.websocket);
    if (it == m_limiters.end())
    {
      return;
    }
    limiter = std::move(it->second);
    m_limiters.erase(it);
  }
  // Let go after the lock: its count is written here, or when the message under way ends.
}

std::size_t WebSocketGenericRequestProcessor::limitedConnections() const
{
  qev::MutexLock lock(m_limitersMutex);
  return m_limiters.size();
}

std::shared_ptr<Logging::LineLimiter> WebSocketGenericRequestProcessor::limiterOf(const Net::WebSocketProxy& connection)
{
  qev::MutexLock lock(m_limitersMutex);
  const auto it = m_limiters.find(connection);
  if (it != m_limiters.end())
  {
    return it->second;
  }
  // Whoever lets go of the limiter last writes its count, so that lines left out while a
  // message is handled after the close are counted too. That may be a subscription's load on the
  // data thread after the processor has gone: the limiter keeps the total and a clock of its own.
  const std::shared_ptr<Logging::LineLimiter> limiter(
    new Logging::LineLimiter("the WebSocket connection of " + connection.peerAddress().toString(),
                             Logging::LineLimiter::LINES_PER_WINDOW, m_total.get()),
    FlushWhenLetGo{m_clock, m_total});
  // The manager takes a connection out of its table before it raises the close event, whose
  // erase waits for this lock: a connection asked here while registered has its entry erased
  // after, and one that is not keeps none (nobody would erase it).
  if (connection.isRegistered())
  {
    m_limiters.emplace(connection, limiter);
  }
  return limiter;
}

void WebSocketGenericRequestProcessor::handle(const Net::WebsocketDataEventPayload& payload,
                                              const std::shared_ptr<Logging::LineLimiter>& limiter)
{
  ZUNO_LOG_TRACE << "New Data from " << payload.websocket.peerAddress().toString() << " to "
                 << payload.websocket.address().toString() << '\n';
  WebSocketRequestObject request(payload.data);
  if (!request.isValid())
  {
    replyError(payload, request, WebSocketResponseObject::badSubscription);
    return;
  }
  const std::string& type = request.getType();
  if (type == WebSocketRequestObject::TYPE_SUBSCRIBE)
  {
    SubscriptionObjectPtr subscription = subscribe(payload, request, Logging::LineLimitRoute{limiter, m_clock});
    if (subscription.isNull())
    {
      return;
    }
    try
    {
      // Taken out meanwhile (autosubscribe on the data thread): its removal was the last word.
      if (!subscription->writeUnlessEnded(WebSocketResponseObject(request).toJsonString()))
      {
        return;
      }
      subscription->initialUpdate();
    }
    catch (...)
    {
      // A subscription its client was not told of, or that could not start, is not kept; the
      // connection's others to its path stay.
      m_subscriptionManager->removeSubscription(*subscription);
      throw;
    }
    if (!m_subscriptionManager->handleAutoSubscribe(*subscription))
    {
      // Its element list could not be loaded: its elements stay due, and the updater follows
      // them (again after the retry wait while the list cannot be loaded).
      subscription->elementsFollowed(false);
      subscription->schedule();
    }
  }
  else if (type == WebSocketRequestObject::TYPE_DATA)
  {
    reply(payload, WebSocketResponseObject(request, Poco::Net::HTTPResponse::HTTP_BAD_REQUEST, DATA_REFUSED));
  }
  else if (type == WebSocketRequestObject::TYPE_UNSUBSCRIBE)
  {
    unsubscribe(payload, request);
  }
  else
  {
    ZUNO_LOG_INFO_LIMITED << "Bad data received: " << describe(payload) << '\n';
    replyError(payload, request, WebSocketResponseObject::badSubscription);
  }
}

SubscriptionObjectPtr WebSocketGenericRequestProcessor::subscribe(const Net::WebsocketDataEventPayload& payload,
                                                                  WebSocketRequestObject& request,
                                                                  const Logging::LineLimitRoute& lineLimit)
{
  if (!SubscriptionManager::hasValidSubscriptionEventSize(request))
  {
    ZUNO_LOG_INFO_LIMITED << "Unable to add subscription: " << describe(payload) << '\n';
    replyError(payload, request, WebSocketResponseObject::badSubscription);
    return SubscriptionObjectPtr();
  }
  if (!SubscriptionManager::hasValidSubscriptionExpansionLevel(request))
  {
    replyError(payload, request, WebSocketResponseObject::expandLevel);
    return SubscriptionObjectPtr();
  }
  if (!Net::AccessDecision::allows(payload.websocket.peerAddress(), request.getAuthorization()))
  {
    ZUNO_LOG_INFO_LIMITED << "Unable to add subscription: " << describe(payload) << '\n';
    reply(payload, WebSocketResponseObject(request, Poco::Net::HTTPResponse::HTTP_FORBIDDEN, ACCESS_REFUSED));
    return SubscriptionObjectPtr();
  }
  const SubscriptionObjectPtr subscription =
    m_subscriptionManager->addSubscription(payload.websocket, request, m_delegateFactory->getSource(), lineLimit);
  if (subscription->getCancelError() != SUBSCRIPTION_ACCEPTED)
  {
    ZUNO_LOG_INFO_LIMITED << "Unable to add subscription: " << describe(payload) << '\n';
    reply(payload, WebSocketResponseObject(request, subscription->getCancelError(), subscription->getCancelMessage()));
    return SubscriptionObjectPtr();
  }
  ZUNO_LOG_INFO << "New subscription: " << describe(payload, " ") << '\n';
  return subscription;
}

void WebSocketGenericRequestProcessor::unsubscribe(const Net::WebsocketDataEventPayload& payload,
                                                   WebSocketRequestObject& request)
{
  // A subscription is named by service, resource and element alone; a query is ignored.
  Poco::URI event(request.getEvent());
  event.setQuery("");
  request.setEvent(event);
  // Answered before the element subscriptions that a list with autosubscribe followed are
  // taken back: the client reads the answer to its request first, as with its subscribe.
  const auto acknowledge = [&payload, &request] {
    ZUNO_LOG_INFO << "Subscription removed: " << describe(payload) << '\n';
    reply(payload, WebSocketResponseObject(request));
  };
  if (m_subscriptionManager->removeSubscription(payload.websocket, request, acknowledge) == 0)
  {
    ZUNO_LOG_INFO_LIMITED << "Unable to remove subscription (not found): " << describe(payload) << '\n';
    replyError(payload, request, WebSocketResponseObject::noSubscription);
  }
}

}  // namespace Service
}  // namespace Zuno
