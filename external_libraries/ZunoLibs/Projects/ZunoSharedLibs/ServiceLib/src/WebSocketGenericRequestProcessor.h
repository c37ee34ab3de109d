#pragma once

#include <Poco/SharedPtr.h>

#include "SubscriptionHandling/SubscriptionObject.h"

namespace Zuno {
namespace Command {
class WebSocketRequestObject;
}
namespace Net {
struct WebsocketDataEventPayload;
}

namespace Service {

class ISubscriptionDelegateFactory;
class SubscriptionManager;

/// The protocol front end of the WebSocket subscriptions of one service: reads each JSON
/// message a client sends as a request, dispatches it by "type" ("subscribe", "unsubscribe";
/// "data" and anything else are refused), asks the subscription manager to add or remove the
/// subscription and writes one reply for every message it handles to the end. A subscribe
/// whose event is longer than SubscriptionManager::MAX_EVENT_BYTES is a bad subscription (400),
/// refused before a subscription is made of it. An unsubscribe names its subscriptions by path
/// and fragment: its query is dropped, and the acknowledgement carries the event without it. A
/// subscribe is allowed to loopback peers and to peers whose "Authorization" an installed authoriser
/// accepts; the value is never logged. A subscription whose acknowledgement or initial update
/// fails is removed again before the error leaves.
///
/// Threads: every call on the WebSocket connection manager's worker, one message at a time;
/// the processor keeps no state and takes no lock. The manager and the factory's trigger must
/// outlive it.
class WebSocketGenericRequestProcessor
{
public:
  WebSocketGenericRequestProcessor(SubscriptionManager* subscriptionManager,
                                   const Poco::SharedPtr<ISubscriptionDelegateFactory>& delegateFactory);
  ~WebSocketGenericRequestProcessor();

  WebSocketGenericRequestProcessor(const WebSocketGenericRequestProcessor&) = delete;
  WebSocketGenericRequestProcessor& operator=(const WebSocketGenericRequestProcessor&) = delete;

  /// The delegate of the data splitter's event: one JSON message of one client.
  void webSocketRequestReceived(const Net::WebsocketDataEventPayload& payload);

  /// The subscribe step: the new subscription (with the trigger as its data source), or empty
  /// after the refusal was written.
  SubscriptionObjectPtr subscribe(const Net::WebsocketDataEventPayload& payload,
                                  Command::WebSocketRequestObject& request);

private:
  void unsubscribe(const Net::WebsocketDataEventPayload& payload, Command::WebSocketRequestObject& request);

  SubscriptionManager* m_subscriptionManager;
  Poco::SharedPtr<ISubscriptionDelegateFactory> m_delegateFactory;
};

}  // namespace Service
}  // namespace Zuno
