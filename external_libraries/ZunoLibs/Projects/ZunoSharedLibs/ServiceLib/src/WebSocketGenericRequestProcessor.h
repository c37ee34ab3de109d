#pragma once

#include <cstddef>
#include <map>
#include <memory>

#include <Poco/SharedPtr.h>

#include "Logging/LineLimitScope.h"
#include "Logging/LineLimiter.h"
#include "SubscriptionHandling/SubscriptionObject.h"
#include "Websocket/WebSocketProxy.h"

namespace Zuno {
namespace Command {
class WebSocketRequestObject;
}
namespace Net {
struct WebsocketDataEventPayload;
struct WebsocketEventPayload;
}  // namespace Net

namespace Service {

class ISubscriptionDelegateFactory;
class SubscriptionManager;

/// The protocol front end of the WebSocket subscriptions of one service: reads each JSON
/// message a client sends as a request, dispatches it by "type" ("subscribe", "unsubscribe";
/// "data" and anything else are refused), asks the subscription manager to add or remove the
/// subscription and writes one reply for every message it handles to the end. A subscribe
/// whose event is longer than SubscriptionManager::MAX_EVENT_BYTES is a bad subscription (400),
/// refused before a subscription is made of it. An unsubscribe names its subscriptions by path
/// and fragment: its query is dropped, and the acknowledgement carries the event without it and
/// comes before the "unsubscribe" of each element subscription that a list unsubscribed with
/// "autosubscribe" takes back. A subscribe is allowed to loopback peers and to peers whose
/// "Authorization" an installed authoriser accepts; the value is never logged. A subscription
/// whose acknowledgement or initial update fails is removed again before the error leaves, and
/// the connection's other subscriptions to its path stay.
///
/// What clients' refused requests make the log write is bounded per connection and over all of
/// them: while a message is handled, the Warning and Error lines of the worker (wherever in the
/// libraries they are written) and the processor's own lines about a refusal ("Unable to add
/// subscription: ", "Bad data received: ", "Unable to remove subscription (not found): ") go
/// through that connection's LineLimiter (a few a second, then one line with the count left
/// out), which stands within the processor's total (LOG_LINES_PER_WINDOW_IN_ALL a second, its
/// connections' count lines included, then one line with the count it left out, which the total
/// writes by itself within a second of the first line it left out, whether or not a further
/// line comes), so that connections opened one after the other cannot multiply the bound.
/// Lines about accepted requests are not held back. A subscription carries its connection's
/// limiter (a LineLimitRoute, which does not keep it) to its loads on the data thread, whose
/// lines (a page out of range) count against the same limit.
///
/// Memory: one limiter per registered connection that has sent a message, some 200 bytes with
/// its key (a copy of the connection's handle), so at most one per connection the server
/// admits; it is given back at the connection's close event (connectionClosed), and the rest at
/// destruction. A message handled after its connection's close event gets a limiter of its own,
/// kept no longer than the message. A limiter's count is written (or left to the total's) when
/// the last of the table, the message under way and a load under way lets it go; the total's when
/// its window ended (on the total's own thread) or when the last of the processor and its
/// limiters lets it go. A limiter holds the total and a copy of the clock, so a load that lets it
/// go last after the processor has gone touches nothing of the processor.
///
/// Threads: webSocketRequestReceived on the WebSocket connection manager's worker;
/// connectionClosed there too, or on the thread that removes a connection outside the reactor
/// (a PONG time-out on the manager's timer, a shutdown of the connection). m_limitersMutex
/// guards the table, is held for no more than a look-up (and the manager's question whether the
/// connection is registered) and calls nothing else: a limiter is let go, and its count written,
/// after it is released. A limiter is shared with the message under way, so a close on another
/// thread never frees it beneath that message, nor beneath a load on the data thread. The total
/// is used from the worker, from close events on other threads and from the data thread at once
/// and guards its own counts (see LineLimiter); its own thread reads the clock and writes its
/// count, and ends with it. The manager and the factory's trigger must outlive the processor.
class WebSocketGenericRequestProcessor
{
public:
  /// The lines about refused requests that all connections together may have written per
  /// LineLimiter::WINDOW, their count lines included: ten connections at their own limit are
  /// written whole, and however many come and go the log grows by no more than this and one
  /// count line a second (some 55 KB, each client text cut at Logging::CLIENT_TEXT_SHOWN).
  static constexpr unsigned LOG_LINES_PER_WINDOW_IN_ALL = 50;

  /// clock: the time of the log limit's windows, read on the worker, on the threads of close
  /// events, on the data thread and on the total's own thread, also after the processor has gone
  /// while a load still holds a limiter.
  WebSocketGenericRequestProcessor(SubscriptionManager* subscriptionManager,
                                   const Poco::SharedPtr<ISubscriptionDelegateFactory>& delegateFactory,
                                   Logging::LineLimitScope::Clock clock = [] {
                                     return std::chrono::steady_clock::now();
                                   });
  /// Writes the counts of lines still left out, the connections' before the total's.
  ~WebSocketGenericRequestProcessor();

  WebSocketGenericRequestProcessor(const WebSocketGenericRequestProcessor&) = delete;
  WebSocketGenericRequestProcessor& operator=(const WebSocketGenericRequestProcessor&) = delete;

  /// The delegate of the data splitter's event: one JSON message of one client.
  void webSocketRequestReceived(const Net::WebsocketDataEventPayload& payload);

  /// The subscribe step: the new subscription (with the trigger as its data source and the
  /// connection's log limit), or empty after the refusal was written.
  SubscriptionObjectPtr subscribe(const Net::WebsocketDataEventPayload& payload,
                                  Command::WebSocketRequestObject& request, const Logging::LineLimitRoute& lineLimit);

  /// The delegate of the connection manager's close event: the connection's log limit ends,
  /// writing the count of lines it left out since its last count (once the message under way,
  /// if any, is done).
  void connectionClosed(const Net::WebsocketEventPayload& payload);

  /// How many connections have a log limit now.
  std::size_t limitedConnections() const QEV_EXCLUDES(m_limitersMutex);

private:
  void handle(const Net::WebsocketDataEventPayload& payload, const std::shared_ptr<Logging::LineLimiter>& limiter);
  void unsubscribe(const Net::WebsocketDataEventPayload& payload, Command::WebSocketRequestObject& request);
  /// The connection's limiter, made (and kept while it is registered) at its first message.
  std::shared_ptr<Logging::LineLimiter> limiterOf(const Net::WebSocketProxy& connection)
    QEV_EXCLUDES(m_limitersMutex);

  using Limiters = std::map<Net::WebSocketProxy, std::shared_ptr<Logging::LineLimiter>>;

  SubscriptionManager* m_subscriptionManager;
  Poco::SharedPtr<ISubscriptionDelegateFactory> m_delegateFactory;
  const Logging::LineLimitScope::Clock m_clock;
  /// The limit over all connections; every connection's limiter stands within it and holds it.
  std::shared_ptr<Logging::LineLimiter> m_total;
  mutable qev::Mutex m_limitersMutex;
  /// The log limit of each registered connection that has sent a message, by connection.
  Limiters m_limiters QEV_GUARDED_BY(m_limitersMutex);
};

}  // namespace Service
}  // namespace Zuno
