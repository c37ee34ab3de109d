#include "WebsocketSubsystem.h"

#include <Poco/Delegate.h>
#include <Poco/Exception.h>

#include "ApplicationServices/ApplicationServices.h"
#include "Logging/Log.h"
#include "SubscriptionHandling/ISubscriptionDelegateFactory.h"
#include "SubscriptionHandling/SubscriptionManager.h"
#include "SubscriptionHandling/SubscriptionTrigger.h"
#include "WebSocketGenericRequestProcessor.h"
#include "Websocket/WebSocketProxy.h"
#include "Websocket/WebsocketConnectionManager.h"
#include "Websocket/WebsocketDataObjectSplitter.h"
#include "Websocket/WebsocketEventPayload.h"

namespace Zuno {
namespace Service {

WebsocketSubsystem* WebsocketSubsystem::create(Poco::SharedPtr<SubscriptionTrigger> trigger,
                                               Poco::SharedPtr<ISubscriptionDelegateFactory> factory)
{
  if (trigger.isNull())
  {
    return nullptr;
  }
  if (factory.isNull())
  {
    ZUNO_LOG_DEBUG << "Create WebsocketSubsystem with DefaultSubscriptionDelegateFactory" << '\n';
    factory = new DefaultSubscriptionDelegateFactory(trigger.get());
  }
  WebsocketSubsystem* subsystem = new WebsocketSubsystem();
  qev::MutexLock lock(subsystem->m_mutex);
  subsystem->m_subscriptionTrigger = trigger;
  subsystem->m_delegateFactory = factory;
  return subsystem;
}

WebsocketSubsystem::WebsocketSubsystem() = default;

WebsocketSubsystem::~WebsocketSubsystem()
{
  // The subscriptions go before the trigger, their data source, and the factory.
  m_subscriptionManager.reset();
  qev::MutexLock lock(m_mutex);
  m_subscriptionTrigger.reset();
  m_delegateFactory.reset();
}

bool WebsocketSubsystem::initializeSystem()
{
  qev::MutexLock lock(m_mutex);
  if (m_initialized)
  {
    return true;
  }
  if (ApplicationServices::getService<SubscriptionTrigger>())
  {
    throw Poco::AssertionViolationException("SubscriptionTrigger is already registered");
  }
  if (m_subscriptionTrigger)
  {
    ApplicationServices::publish(m_subscriptionTrigger);
  }
  m_connectionManager = ApplicationServices::getService<Net::WebsocketConnectionManager>();
  m_ownsConnectionManager = m_connectionManager.isNull();
  if (m_ownsConnectionManager)
  {
    m_connectionManager = new Net::WebsocketConnectionManager();
    ApplicationServices::publish(m_connectionManager);
  }
  m_dataSplitter = new Net::WebsocketDataObjectSplitter();
  m_subscriptionManager = new SubscriptionManager();
  if (m_subscriptionTrigger.isNull())
  {
    ZUNO_LOG_ERROR << "Subscription subsystem is disabled." << '\n';
    return false;
  }
  m_subscriptionTrigger->initialise(*m_subscriptionManager);
  m_requestProcessor = new WebSocketGenericRequestProcessor(m_subscriptionManager.get(), m_delegateFactory);
  // The manager's worker cuts each text a request at a time, in turn with other connections'
  // messages, so that a text of many requests holds the other clients back by one request.
  m_connectionManager->addDataSplitter(m_dataSplitter);
  // Before onSocketClosed: the count of a connection's lines left out precedes its close line.
  m_connectionManager->socketClosedEvent +=
    Poco::delegate(m_requestProcessor.get(), &WebSocketGenericRequestProcessor::connectionClosed);
  m_connectionManager->socketClosedEvent += Poco::delegate(this, &WebsocketSubsystem::onSocketClosed);
  m_dataSplitter->dataAvailableEvent +=
    Poco::delegate(m_requestProcessor.get(), &WebSocketGenericRequestProcessor::webSocketRequestReceived);
  m_initialized = true;
  return true;
}

void WebsocketSubsystem::uninitializeSystem()
{
  ZUNO_LOG_TRACE << "uninitializeSystem" << '\n';
  qev::MutexLock lock(m_mutex);
  if (!m_initialized)
  {
    return;
  }
  if (m_dataSplitter && m_connectionManager && m_requestProcessor)
  {
    // Each removal waits for a call of its delegate under way; none of them waits for this
    // thread. A piece the worker is handing on meanwhile reaches nobody.
    m_dataSplitter->dataAvailableEvent -=
      Poco::delegate(m_requestProcessor.get(), &WebSocketGenericRequestProcessor::webSocketRequestReceived);
    m_connectionManager->removeDataSplitter(m_dataSplitter);
    m_connectionManager->socketClosedEvent -= Poco::delegate(this, &WebsocketSubsystem::onSocketClosed);
    m_connectionManager->socketClosedEvent -=
      Poco::delegate(m_requestProcessor.get(), &WebSocketGenericRequestProcessor::connectionClosed);
  }
  if (m_subscriptionTrigger)
  {
    m_subscriptionTrigger->deinitialise();
  }
  // The subscriptions (and the updater that sends for them) go before the connection manager
  // their notifications are written through.
  m_subscriptionManager.reset();
  // Only this subsystem's own entries leave the locator: a connection manager somebody else
  // published stays theirs.
  ApplicationServices::withdraw(m_subscriptionTrigger);
  if (m_ownsConnectionManager)
  {
    ApplicationServices::withdraw(m_connectionManager);
  }
  m_subscriptionTrigger.reset();
  m_connectionManager.reset();
  m_dataSplitter.reset();
  m_requestProcessor.reset();
  m_initialized = false;
}

bool WebsocketSubsystem::isInitialized() const
{
  qev::MutexLock lock(m_mutex);
  return m_initialized;
}

Poco::SharedPtr<SubscriptionManager> WebsocketSubsystem::subscriptionManager() const
{
  qev::MutexLock lock(m_mutex);
  return m_subscriptionManager;
}

void WebsocketSubsystem::onSocketClosed(const Net::WebsocketEventPayload& payload)
{
  ZUNO_LOG_INFO << "Closed websocket connection:" << payload.websocket.peerAddress().toString() << '\n';
  if (m_subscriptionManager.isNull())
  {
    ZUNO_LOG_CRITICAL << "WebsocketSubsystem::onSocketClosed: SubscriptionManager is not available!" << '\n';
    throw Poco::NullPointerException("SubscriptionManager is not available!");
  }
  m_subscriptionManager->removeAllSubscriptions(payload.websocket);
}

}  // namespace Service
}  // namespace Zuno
