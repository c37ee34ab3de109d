#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <Poco/AutoPtr.h>
#include <Poco/BasicEvent.h>
#include <Poco/Net/SocketNotification.h>
#include <Poco/Net/SocketReactor.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/NotificationQueue.h>
#include <Poco/Runnable.h>
#include <Poco/SharedPtr.h>
#include <Poco/Thread.h>
#include <Poco/ThreadPool.h>
#include <Poco/Util/TimerTask.h>

#include "PipeSocket.h"
#include "ThreadSafety/Mutex.h"
#include "Websocket/IWebsocketDataEventDispatcher.h"
#include "Websocket/WebSocketProxy.h"

namespace Poco {
namespace Net {
class HTTPServerRequest;
class HTTPServerResponse;
}  // namespace Net
namespace Util {
class TimerFixed;
}
}  // namespace Poco

namespace Zuno {
namespace Net {

struct ClientConnectionInformation;
class ClientConnectionManager;

/// Owns every WebSocket connection of a web-interface service: registers upgraded connections
/// (at most one per ordinary client identity and server port), reads and writes their frames on
/// one socket-reactor thread, hands received frames to the consumers (dataAvailableEvent) on
/// one worker thread, pings idle connections from a fixed-rate timer, and removes connections
/// that close, fail, stop answering or do not read what is sent to them, telling the consumers
/// (socketClosedEvent) with the reason.
///
/// A peer must not be able to stall the reactor or grow memory without end: every registered
/// socket gets short send and receive time-outs (a time-out removes the connection), and the
/// outgoing queue of a connection is bounded (a connection whose queue overflows is removed
/// with the reason "send queue overflow").
///
/// Threads: HTTP server threads register connections; the reactor thread reads every frame,
/// answers PINGs and writes queued frames; the worker thread raises dataAvailableEvent and runs
/// deferred removals; the timer thread runs the surveillance; any thread may send through a
/// proxy and shut a connection down. The close event is raised on the thread that removes the
/// connection, and its delegates, like the data event's, run with no lock of this object held.
/// Locks, in the order they may nest: m_surveillanceMutex (surveillance schedule), then
/// m_connectionDataMutex (the connection table and the pending upgrades), then
/// m_messageQueueMutex (outgoing queues, which sockets have handlers, handler changes asked for);
/// a record's sendMutex orders the frames written to its socket and is taken with none of the
/// others held. None of them is held across a socket write or read, nor while a delegate runs;
/// the admission check of an ordinary client asks the client connection manager for the client
/// information of the registered connections under m_connectionDataMutex (that manager never
/// calls back). Reactor handlers run inside Poco's observer lock, removing an observer waits for
/// its running handler, and Poco's adding and removing of one socket's handlers do not mix
/// between threads: so only the reactor thread adds and removes a connection's handlers, with
/// no lock held; other threads ask for it, in order, and wake the reactor.
class WebsocketConnectionManager : public IWebsocketDataEventDispatcher
{
public:
  /// Removal flags: which steps a removal takes and which reason the close event carries.
  enum RemovalFlag : unsigned char
  {
    REMOVE_SHUTDOWN = 1,          ///< send a CLOSE frame; reason "normal shutdown"
    REMOVE_UNBIND = 2,            ///< remove the reactor handlers and drop the outgoing queue
    REMOVE_UNBIND_ON_WORKER = 4,  ///< do the unbind on the worker thread
    REMOVE_CYCLE_TIMEOUT = 8,     ///< reason "cycle timeout"
    REMOVE_PONG_TIMEOUT = 16,     ///< reason "PONG timeout"
    REMOVE_QUEUE_OVERFLOW = 32    ///< reason "send queue overflow"
  };

  /// Send and receive time-out of every registered socket.
  static const long SOCKET_TIMEOUT_MS;
  /// Most payload bytes waiting in the outgoing queue of one connection.
  static const std::size_t MAX_QUEUED_BYTES;

  /// One outgoing frame; flags is the frame's first header byte (FIN bit and opcode).
  struct MessageFrame
  {
    std::string payload;
    int flags;
  };

  /// The record of one registered connection, shared by the table, queued work and handlers.
  struct WebsocketData
  {
    WebsocketData(const Poco::SharedPtr<Poco::Net::WebSocket>& socket, std::int64_t pingTimeoutMicroseconds);

    const Poco::SharedPtr<Poco::Net::WebSocket> websocket;
    /// Monotonic time of the last activity in microseconds (reactor and timer threads).
    mutable std::atomic<std::int64_t> lastAction;
    /// PINGs sent since the peer last answered with a PONG (reactor and timer threads).
    mutable std::atomic<std::uint32_t> pongPending;
    /// Idle time after which the connection is pinged, microseconds.
    const std::int64_t pingTimeout;
    /// One writer of frames at a time: the reactor's queued frames and a removal's CLOSE frame.
    mutable qev::Mutex sendMutex;
  };

  class WorkerThread;

  WebsocketConnectionManager();
  ~WebsocketConnectionManager() override;

  WebsocketConnectionManager(const WebsocketConnectionManager&) = delete;
  WebsocketConnectionManager& operator=(const WebsocketConnectionManager&) = delete;

  /// Raised once for every removed connection, with the reason.
  Poco::BasicEvent<const WebsocketEventPayload> socketClosedEvent;

  /// Registers an upgraded connection, pinged after pingTimeoutMs without incoming frames
  /// (0 or less: 60 s; below 50: 50). Poco::NullPointerException "Invalid Websocket Ptr" for an
  /// empty pointer, Poco::Net::ConnectionRefusedException for a socket registered already.
  WebSocketProxy addConnection(Poco::SharedPtr<Poco::Net::WebSocket>& connection, long pingTimeoutMs)
    QEV_EXCLUDES(m_connectionDataMutex, m_messageQueueMutex);

  /// Upgrades and registers the request's connection unless the same client identity holds (or
  /// is just opening) a WebSocket on the same server port; false then, or without a client
  /// connection manager, and the caller answers the request. Handshake failures propagate.
  bool addLimitedConnection(const ClientConnectionInformation& client, Poco::Net::HTTPServerRequest& request,
                            Poco::Net::HTTPServerResponse& response)
    QEV_EXCLUDES(m_connectionDataMutex, m_messageQueueMutex);

  /// Removes the proxy's connection with a CLOSE frame; true when it was registered.
  bool shutdownConnection(const WebSocketProxy& proxy) QEV_EXCLUDES(m_connectionDataMutex, m_messageQueueMutex);

  /// Queues the text as one final text frame. Never throws.
  void sendMessage(const Poco::Net::WebSocket& socket, const std::string& text) QEV_EXCLUDES(m_messageQueueMutex);

private:
  struct OutgoingQueue
  {
    std::deque<MessageFrame> frames;
    std::size_t bytes = 0;
    /// Set when the queue overflowed: later frames are dropped until the removal erases it.
    bool overflowed = false;
    /// The writable handler is registered or asked for.
    bool armed = false;
  };

  using WebsocketDataContainer = std::map<const Poco::Net::SocketImpl*, Poco::SharedPtr<WebsocketData>>;
  using Identity = std::pair<std::string, std::uint16_t>;
  using Removal = std::pair<Poco::SharedPtr<WebsocketData>, unsigned char>;

  struct HandlerCommand
  {
    Poco::Net::WebSocket socket;
    enum Kind
    {
      BIND,    ///< readable, error and shutdown handlers
      ARM,     ///< writable handler
      UNBIND   ///< every handler
    } kind;
  };

  /// addConnection; an ordinary client's upgrade passes its pending identity, which leaves the
  /// pending upgrades (and is reset) in the step that enters the connection into the table.
  WebSocketProxy registerConnection(Poco::SharedPtr<Poco::Net::WebSocket>& connection, long pingTimeoutMs,
                                    std::optional<Identity>* upgrade)
    QEV_EXCLUDES(m_connectionDataMutex, m_messageQueueMutex);
  /// Queues a copy of the frame and arms the socket for writing. Never throws.
  void sendFrame(const Poco::Net::WebSocket& socket, const MessageFrame& frame) QEV_EXCLUDES(m_messageQueueMutex);
  /// Removes the socket's connection: close event, then the steps the flags name. False when
  /// it is not registered.
  bool removeConnection(const Poco::Net::WebSocket& socket, unsigned char flags)
    QEV_EXCLUDES(m_connectionDataMutex, m_messageQueueMutex);
  bool findWebsocketData(const Poco::Net::WebSocket& socket, Poco::SharedPtr<WebsocketData>& out) const
    QEV_EXCLUDES(m_connectionDataMutex);
  /// Whether a registered connection has the client identity on the server port; the scan
  /// stops at the first connection whose client is unknown.
  bool isIdentityConnected(const ClientConnectionManager& connections, const Poco::Net::HTTPServerRequest& request,
                           const Identity& identity) const QEV_REQUIRES(m_connectionDataMutex);
  void bindConnection(const Poco::Net::WebSocket& socket) QEV_EXCLUDES(m_messageQueueMutex);
  void unbindConnection(const Poco::Net::WebSocket& socket) QEV_EXCLUDES(m_messageQueueMutex);
  void removeWritableHandler(const Poco::Net::WebSocket& socket) QEV_EXCLUDES(m_messageQueueMutex);
  bool removeAllBindings(const Poco::Net::WebSocket& socket) QEV_EXCLUDES(m_messageQueueMutex);
  void reactorWakeUp();
  void updateConnectionSurveillanceTimer() QEV_EXCLUDES(m_surveillanceMutex, m_connectionDataMutex);
  void clearConnections() QEV_EXCLUDES(m_connectionDataMutex, m_messageQueueMutex);
  /// The steps of a removal after the record left the table: close event, unbind, CLOSE frame.
  void finishRemoval(const Poco::SharedPtr<WebsocketData>& record, unsigned char flags)
    QEV_EXCLUDES(m_connectionDataMutex, m_messageQueueMutex);
  void invokeCloseWebsocketConnection(const Poco::SharedPtr<WebsocketData>& record, unsigned char flags);
  void invokeSocketDataAvailable(const Poco::Net::WebSocket& socket, const std::string& text, int flags);
  void enqueueRemoval(const Poco::Net::WebSocket& socket, unsigned char flags);
  /// Reactor thread: writes the frames queued so far; true when the queue was found drained
  /// afterwards (or the connection is gone), so the writable handler is no longer needed.
  bool writeQueuedFrames(const Poco::Net::WebSocket& socket, const Poco::SharedPtr<WebsocketData>& record)
    QEV_EXCLUDES(m_connectionDataMutex, m_messageQueueMutex);

  void onSurveillanceTimer(Poco::Util::TimerTask& task) QEV_EXCLUDES(m_connectionDataMutex, m_messageQueueMutex);
  void onSocketReadable(const Poco::AutoPtr<Poco::Net::ReadableNotification>& notification);
  void onSocketWriteable(const Poco::AutoPtr<Poco::Net::WritableNotification>& notification);
  void onSocketError(const Poco::AutoPtr<Poco::Net::ErrorNotification>& notification);
  void onReactorShutdown(const Poco::AutoPtr<Poco::Net::ShutdownNotification>& notification);
  void onWakeUp() QEV_EXCLUDES(m_messageQueueMutex);
  void requestHandlerCommand(const Poco::Net::WebSocket& socket, HandlerCommand::Kind kind)
    QEV_REQUIRES(m_messageQueueMutex);
  /// Reactor thread: carries out the handler changes asked for so far, with no lock held.
  void processHandlerCommands() QEV_EXCLUDES(m_messageQueueMutex);
  bool onReactorThread() const;
  void readFrame(const Poco::Net::WebSocket& socket, const Poco::SharedPtr<WebsocketData>& record);

  mutable qev::Mutex m_connectionDataMutex;
  WebsocketDataContainer m_connectionData QEV_GUARDED_BY(m_connectionDataMutex);
  /// Identities of ordinary clients whose upgrade is being performed outside the lock.
  std::multiset<Identity> m_pendingUpgrades QEV_GUARDED_BY(m_connectionDataMutex);
  qev::Mutex m_messageQueueMutex;
  std::map<Poco::Net::WebSocket, OutgoingQueue> m_messageQueues QEV_GUARDED_BY(m_messageQueueMutex);
  /// Sockets with reactor handlers; a frame for any other socket is dropped.
  std::set<const Poco::Net::SocketImpl*> m_bound QEV_GUARDED_BY(m_messageQueueMutex);
  /// Changes of reactor handlers for the reactor thread, in the order they were asked for.
  std::vector<HandlerCommand> m_handlerCommands QEV_GUARDED_BY(m_messageQueueMutex);
  Poco::Net::SocketReactor m_reactor;
  PipeSocket m_wakeUpSocket;
  /// A wake-up byte is in the pipe (or on its way): at most one at a time.
  std::atomic<bool> m_wakeUpPending{false};
  Poco::Thread m_reactorThread;
  /// Reactor thread only.
  std::vector<char> m_receiveBuffer;
  /// Reactor thread only: processHandlerCommands is running.
  bool m_processingHandlerCommands = false;
  Poco::NotificationQueue m_workerQueue;
  qev::Mutex m_surveillanceMutex;
  std::unique_ptr<Poco::Util::TimerFixed> m_surveillanceTimer QEV_GUARDED_BY(m_surveillanceMutex);
  Poco::AutoPtr<Poco::Util::TimerTask> m_surveillanceTask QEV_GUARDED_BY(m_surveillanceMutex);
  std::int64_t m_timeoutBeforePing QEV_GUARDED_BY(m_surveillanceMutex) = 0;
  std::vector<std::unique_ptr<WorkerThread>> m_workerThreads;
  Poco::ThreadPool m_workerPool;
};

/// Hands received frames to the consumers, one at a time in the order the reactor read them,
/// and runs the removals and unbinds handed to it.
class WebsocketConnectionManager::WorkerThread : public Poco::Runnable
{
public:
  WorkerThread(WebsocketConnectionManager& manager, Poco::NotificationQueue& queue,
               Poco::BasicEvent<const WebsocketDataEventPayload>& dataAvailableEvent);

  void run() override;

private:
  WebsocketConnectionManager& m_manager;
  Poco::NotificationQueue& m_queue;
  Poco::BasicEvent<const WebsocketDataEventPayload>& m_dataAvailableEvent;
};

}  // namespace Net
}  // namespace Zuno
