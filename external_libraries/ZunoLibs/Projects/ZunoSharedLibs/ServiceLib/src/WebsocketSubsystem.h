#pragma once

#include <Poco/SharedPtr.h>

#include "ThreadSafety/Mutex.h"

namespace Zuno {
namespace Net {
class WebsocketConnectionManager;
class WebsocketDataObjectSplitter;
struct WebsocketEventPayload;
}  // namespace Net

namespace Service {

class ISubscriptionDelegateFactory;
class SubscriptionManager;
class SubscriptionTrigger;
class WebSocketGenericRequestProcessor;

/// The WebSocket side of one web-interface service, assembled and taken down as a whole: the
/// process's WebSocket connection manager (found in the service locator or made here), the
/// splitter of received texts into JSON messages, the subscription manager, the request
/// processor and the service's subscription trigger; a client's message reaches the processor
/// through the splitter, which the connection manager's worker gives it a request at a time, in
/// turn with other clients' requests, and a closed connection loses its subscriptions and the
/// processor's log limit. The trigger and the connection manager are published in the service
/// locator while it is initialised; only one subsystem of a process is initialised at a time.
///
/// Threads: create, initializeSystem, uninitializeSystem, isInitialized and destruction on the
/// thread that starts and stops the service; m_mutex serialises them. onSocketClosed and the
/// processor run on the connection manager's worker, with no lock of the subsystem held; once
/// uninitializeSystem has taken their delegates away no call of them is under way (taking a
/// Poco delegate away waits for its call under way). uninitializeSystem drops the
/// subscriptions before the connection manager, through which their notifications are written.
class WebsocketSubsystem
{
public:
  /// A new subsystem owned by the caller, or null without a trigger. Without a factory the
  /// default one over the trigger is made.
  static WebsocketSubsystem* create(Poco::SharedPtr<SubscriptionTrigger> trigger,
                                    Poco::SharedPtr<ISubscriptionDelegateFactory> factory);

  WebsocketSubsystem();
  /// The owner uninitialises first.
  ~WebsocketSubsystem();

  WebsocketSubsystem(const WebsocketSubsystem&) = delete;
  WebsocketSubsystem& operator=(const WebsocketSubsystem&) = delete;

  /// Builds and connects everything; true when initialised (or already). Poco::
  /// AssertionViolationException "SubscriptionTrigger is already registered" while another
  /// subsystem's trigger is published.
  bool initializeSystem() QEV_EXCLUDES(m_mutex);
  /// Disconnects and drops what initializeSystem made and withdraws the locator entries.
  void uninitializeSystem() QEV_EXCLUDES(m_mutex);
  bool isInitialized() const QEV_EXCLUDES(m_mutex);

  /// The delegate of the connection manager's close event: logs the client's address, and the
  /// connection's subscriptions go.
  void onSocketClosed(const Net::WebsocketEventPayload& payload);

  /// The subscription manager of the current initialisation (empty before the first).
  Poco::SharedPtr<SubscriptionManager> subscriptionManager() const QEV_EXCLUDES(m_mutex);

private:
  Poco::SharedPtr<Net::WebsocketConnectionManager> m_connectionManager QEV_GUARDED_BY(m_mutex);
  Poco::SharedPtr<Net::WebsocketDataObjectSplitter> m_dataSplitter QEV_GUARDED_BY(m_mutex);
  Poco::SharedPtr<WebSocketGenericRequestProcessor> m_requestProcessor QEV_GUARDED_BY(m_mutex);
  Poco::SharedPtr<ISubscriptionDelegateFactory> m_delegateFactory;
  Poco::SharedPtr<SubscriptionTrigger> m_subscriptionTrigger QEV_GUARDED_BY(m_mutex);
  /// Replaced only while no delegate of the connection manager can reach it.
  Poco::SharedPtr<SubscriptionManager> m_subscriptionManager;
  mutable qev::Mutex m_mutex;
  bool m_initialized QEV_GUARDED_BY(m_mutex) = false;
  /// The connection manager was made and published here.
  bool m_ownsConnectionManager QEV_GUARDED_BY(m_mutex) = false;
};

}  // namespace Service
}  // namespace Zuno
