#include "Websocket/WebsocketConnectionManager.h"

#include <algorithm>
#include <chrono>

#include <Poco/Exception.h>
#include <Poco/NObserver.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Notification.h>
#include <Poco/Util/TimerTaskAdapter.h>

#include "ApplicationServices/ApplicationServices.h"
#include "ClientConnectionManager.h"
#include "Http/Header.h"
#include "Logging/Log.h"
#include "Time/TimerFixed.h"
#include "Util/DebugUtils.h"

namespace Zuno {
namespace Net {

const long WebsocketConnectionManager::SOCKET_TIMEOUT_MS = 1000;
const std::size_t WebsocketConnectionManager::MAX_QUEUED_BYTES = 4u * 1024u * 1024u;

namespace {

const std::int64_t DEFAULT_PING_TIMEOUT_US = 60000000;
const long MINIMUM_PING_TIMEOUT_MS = 50;
const std::int64_t SURVEILLANCE_PERIOD_US = 10000000;
const std::size_t RECEIVE_BUFFER_SIZE = 204800;
const std::size_t RECEIVE_BUFFER_LIMIT = 2048000;

const int FLAGS_TEXT = 0x81;
const int FLAGS_PING = 0x89;
const int FLAGS_PONG = 0x8A;
const int OPCODE_CLOSE = 0x08;
const int OPCODE_PING = 0x09;
const int OPCODE_PONG = 0x0A;

std::int64_t now()
{
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
    .count();
}

/// The peer text of the log lines.
std::string peerAddressText(const Poco::Net::Socket& socket)
{
  if (socket.impl()->sockfd() == POCO_INVALID_SOCKET)
  {
    ZUNO_LOG_ERROR << "Failed to get Websocket peerAddress - socket is not initialised" << '\n';
    return "<uninitialised socket>";
  }
  try
  {
    return socket.peerAddress().toString();
  }
  catch (const Poco::Exception& e)
  {
    ZUNO_LOG_ERROR << "Failed to get Websocket peerAddress - caught exception: " << e.displayText() << '\n';
  }
  catch (const std::exception& e)
  {
    ZUNO_LOG_ERROR << "Failed to get Websocket peerAddress - caught exception: " << e.what() << '\n';
  }
  catch (...)
  {
    ZUNO_LOG_ERROR << "Failed to get Websocket peerAddress - caught unknown exception" << '\n';
  }
  return "<invalid socket>";
}

std::string closeReason(unsigned char flags)
{
  using Manager = WebsocketConnectionManager;
  if (flags & Manager::REMOVE_QUEUE_OVERFLOW)
  {
    return "send queue overflow";
  }
  if (flags & Manager::REMOVE_PONG_TIMEOUT)
  {
    return "PONG timeout";
  }
  if (flags & Manager::REMOVE_CYCLE_TIMEOUT)
  {
    return "cycle timeout";
  }
  if (flags & Manager::REMOVE_SHUTDOWN)
  {
    return "normal shutdown";
  }
  return "";
}

/// Work for the worker thread.
class WebsocketEventNotification : public Poco::Notification
{
public:
  enum Kind : std::uint32_t
  {
    SHUTDOWN = 0,
    DATA_RECEIVED = 1,
    REMOVED = 2,  ///< deferred unbind of a removed connection
    REMOVE = 3    ///< removal handed over by a thread that must not run it (send queue overflow)
  };

  WebsocketEventNotification(Kind kind, const Poco::SharedPtr<Poco::Net::WebSocket>& socket, unsigned char flags = 0)
    : type(kind), websocket(socket), removalFlags(flags)
  {
  }

  const std::uint32_t type;
  const Poco::SharedPtr<Poco::Net::WebSocket> websocket;
  const unsigned char removalFlags;
};

class WebSocketDataReceivedNotification : public WebsocketEventNotification
{
public:
  WebSocketDataReceivedNotification(const Poco::SharedPtr<WebsocketConnectionManager::WebsocketData>& record,
                                    const std::string& payload, int frameFlags)
    : WebsocketEventNotification(DATA_RECEIVED, Poco::SharedPtr<Poco::Net::WebSocket>()),
      websocketData(record),
      text(payload),
      flags(frameFlags)
  {
  }

  const Poco::SharedPtr<WebsocketConnectionManager::WebsocketData> websocketData;
  const std::string text;
  const int flags;
};

/// The reactor observer of a handler; observers of the same handler compare equal, so one made
/// for removal finds the one that was added.
template <typename N>
Poco::NObserver<WebsocketConnectionManager, N> observer(
  WebsocketConnectionManager& manager, void (WebsocketConnectionManager::*handler)(const Poco::AutoPtr<N>&))
{
  return Poco::NObserver<WebsocketConnectionManager, N>(manager, handler);
}

}  // namespace

WebsocketConnectionManager::WebsocketData::WebsocketData(const Poco::SharedPtr<Poco::Net::WebSocket>& socket,
                                                         std::int64_t pingTimeoutMicroseconds)
  : websocket(socket), lastAction(now()), pongPending(0), pingTimeout(pingTimeoutMicroseconds)
{
}


WebsocketConnectionManager::WebsocketConnectionManager()
  : m_receiveBuffer(RECEIVE_BUFFER_SIZE, 0),
    m_surveillanceTimer(new Poco::Util::TimerFixed()),
    m_workerPool(2, 16, 60, 0)
{
  m_reactor.setTimeout(Poco::Timespan(0, 250000));
  ZUNO_LOG_TRACE << "WSCM: Starting SocketReactor" << '\n';
  m_reactorThread.start(m_reactor);
  m_reactor.addEventHandler(m_wakeUpSocket, observer(*this, &WebsocketConnectionManager::onSocketReadable));

  ZUNO_LOG_TRACE << "WSCM: Starting worker threads" << '\n';
  m_workerThreads.emplace_back(new WorkerThread(*this, m_workerQueue, dataAvailableEvent));
  m_workerPool.start(*m_workerThreads.back());

  ZUNO_LOG_TRACE << "WSCM: Starting surveillance timer task" << '\n';
  qev::MutexLock lock(m_surveillanceMutex);
  m_surveillanceTask = new Poco::Util::TimerTaskAdapter<WebsocketConnectionManager>(
    *this, &WebsocketConnectionManager::onSurveillanceTimer);
  m_surveillanceTimer->scheduleAtFixedRate(m_surveillanceTask, SURVEILLANCE_PERIOD_US / 1000,
                                           SURVEILLANCE_PERIOD_US / 1000);
}

WebsocketConnectionManager::~WebsocketConnectionManager()
{
  // The timer goes first, so that no surveillance run meets a manager being torn down; it is
  // destroyed outside the lock because a run may be waiting for it (a close delegate that
  // shuts a connection down re-arms the surveillance).
  std::unique_ptr<Poco::Util::TimerFixed> timer;
  {
    qev::MutexLock lock(m_surveillanceMutex);
    m_surveillanceTask->cancel();
    timer = std::move(m_surveillanceTimer);
  }
  timer.reset();

  // The reactor thread ends before its handlers go (its shutdown removes the connections it
  // still watches), so that nothing it holds is released while the handlers are taken away.
  m_reactor.stop();
  reactorWakeUp();
  if (!m_reactorThread.tryJoin(5000))
  {
    ZUNO_LOG_ERROR << "WSCM: SocketReactor thread did not end within 5000 ms" << '\n';
    m_reactorThread.join();
  }
  m_reactor.removeEventHandler(m_wakeUpSocket, observer(*this, &WebsocketConnectionManager::onSocketReadable));
  clearConnections();
  m_workerQueue.enqueueUrgentNotification(
    new WebsocketEventNotification(WebsocketEventNotification::SHUTDOWN, Poco::SharedPtr<Poco::Net::WebSocket>()));
  m_workerPool.joinAll();
  m_workerThreads.clear();
}

void WebsocketConnectionManager::reactorWakeUp()
{
  m_reactor.wakeUp();
  if (!m_wakeUpPending.exchange(true))
  {
    const char byte = 0;
    m_wakeUpSocket.sendTo(&byte, 1, Poco::Net::SocketAddress(), 0);
  }
}

void WebsocketConnectionManager::onWakeUp()
{
  char byte = 0;
  m_wakeUpSocket.receiveBytes(&byte, 1, 0);
  // Cleared after the byte is gone: a wake-up asked for meanwhile finds the reactor awake.
  m_wakeUpPending = false;
  processHandlerCommands();
}

void WebsocketConnectionManager::requestHandlerCommand(const Poco::Net::WebSocket& socket, HandlerCommand::Kind kind)
{
  m_handlerCommands.push_back(HandlerCommand{socket, kind});
}

void WebsocketConnectionManager::processHandlerCommands()
{
  // Commands asked for while they are carried out wait for this loop, so that every socket's
  // commands run in the order they were asked for.
  if (m_processingHandlerCommands)
  {
    return;
  }
  m_processingHandlerCommands = true;
  struct Processing
  {
    bool& flag;
    ~Processing() { flag = false; }
  } processing{m_processingHandlerCommands};
  for (;;)
  {
    std::vector<HandlerCommand> commands;
    {
      qev::MutexLock lock(m_messageQueueMutex);
      commands.swap(m_handlerCommands);
    }
    if (commands.empty())
    {
      return;
    }
    for (const HandlerCommand& command : commands)
    {
      switch (command.kind)
      {
        case HandlerCommand::BIND:
          m_reactor.addEventHandler(command.socket, observer(*this, &WebsocketConnectionManager::onSocketReadable));
          m_reactor.addEventHandler(command.socket, observer(*this, &WebsocketConnectionManager::onSocketError));
          m_reactor.addEventHandler(command.socket, observer(*this, &WebsocketConnectionManager::onReactorShutdown));
          ZUNO_LOG_TRACE << "Event handler registered." << '\n';
          break;
        case HandlerCommand::ARM:
          m_reactor.addEventHandler(command.socket, observer(*this, &WebsocketConnectionManager::onSocketWriteable));
          break;
        case HandlerCommand::UNBIND:
          unbindConnection(command.socket);
          break;
      }
    }
  }
}

bool WebsocketConnectionManager::onReactorThread() const
{
  return Poco::Thread::current() == &m_reactorThread;
}

WebSocketProxy WebsocketConnectionManager::addConnection(Poco::SharedPtr<Poco::Net::WebSocket>& connection,
                                                         long pingTimeoutMs)
{
  return registerConnection(connection, pingTimeoutMs, nullptr);
}

WebSocketProxy WebsocketConnectionManager::registerConnection(Poco::SharedPtr<Poco::Net::WebSocket>& connection,
                                                              long pingTimeoutMs, std::optional<Identity>* upgrade)
{
  if (!connection)
  {
    throw Poco::NullPointerException("Invalid Websocket Ptr");
  }
  {
    qev::MutexLock lock(m_connectionDataMutex);
    if (upgrade != nullptr && upgrade->has_value())
    {
      // The identity passes from the pending upgrades to the table in one step: a client may
      // open its next connection as soon as it learns that this one closed.
      m_pendingUpgrades.erase(m_pendingUpgrades.find(**upgrade));
      upgrade->reset();
    }
    ZUNO_LOG_DEBUG << "New WebsocketConnection connection '" << peerAddressText(*connection) << "'." << '\n';
    if (m_connectionData.count(connection->impl()) != 0)
    {
      ZUNO_LOG_ERROR << "Double registration of web socket source detected with address: "
                     << peerAddressText(*connection) << ". Reject registration!" << '\n';
      throw Poco::Net::ConnectionRefusedException();
    }
    std::int64_t pingTimeout = DEFAULT_PING_TIMEOUT_US;
    if (pingTimeoutMs > 0 && pingTimeoutMs < MINIMUM_PING_TIMEOUT_MS)
    {
      ZUNO_LOG_WARNING << "Websocket Ping timeout of " << pingTimeoutMs << " ms is smaller " << MINIMUM_PING_TIMEOUT_MS
                       << " ms, value changed to " << MINIMUM_PING_TIMEOUT_MS << " ms" << '\n';
      pingTimeout = MINIMUM_PING_TIMEOUT_MS * 1000;
    }
    else if (pingTimeoutMs > 0)
    {
      pingTimeout = static_cast<std::int64_t>(pingTimeoutMs) * 1000;
    }
    // A peer that sends half a frame or stops reading holds the reactor thread at most this long.
    const Poco::Timespan socketTimeout(SOCKET_TIMEOUT_MS * 1000);
    connection->setSendTimeout(socketTimeout);
    connection->setReceiveTimeout(socketTimeout);
    m_connectionData[connection->impl()] = new WebsocketData(connection, pingTimeout);
  }
  updateConnectionSurveillanceTimer();
  bindConnection(*connection);
  reactorWakeUp();
  return WebSocketProxy(connection, this);
}

bool WebsocketConnectionManager::addLimitedConnection(const ClientConnectionInformation& client,
                                                      Poco::Net::HTTPServerRequest& request,
                                                      Poco::Net::HTTPServerResponse& response)
{
  const Poco::SharedPtr<ClientConnectionManager> connections = ApplicationServices::getService<ClientConnectionManager>();
  if (!connections)
  {
    ZUNO_LOG_ERROR << "No ClientConnectionManager found." << '\n';
    return false;
  }
  const Identity identity(client.clientIdText, request.serverAddress().port());
  {
    qev::MutexLock lock(m_connectionDataMutex);
    if (m_pendingUpgrades.count(identity) != 0 || isIdentityConnected(*connections, request, identity))
    {
      return false;
    }
    // Held until the connection is registered: a second upgrade of the same client meanwhile
    // is refused although the handshake runs without the lock.
    m_pendingUpgrades.insert(identity);
  }
  // Released by the registration, or here when the handshake fails before it.
  struct PendingUpgrade
  {
    WebsocketConnectionManager& manager;
    std::optional<Identity> identity;
    ~PendingUpgrade()
    {
      if (identity)
      {
        qev::MutexLock lock(manager.m_connectionDataMutex);
        manager.m_pendingUpgrades.erase(manager.m_pendingUpgrades.find(*identity));
      }
    }
  } pending{*this, identity};
  Poco::SharedPtr<Poco::Net::WebSocket> socket(new Poco::Net::WebSocket(request, response));
  registerConnection(socket, 0, &pending.identity);
  return true;
}

bool WebsocketConnectionManager::isIdentityConnected(const ClientConnectionManager& connections,
                                                     const Poco::Net::HTTPServerRequest& request,
                                                     const Identity& identity) const
{
  for (const auto& entry : m_connectionData)
  {
    const Poco::SharedPtr<WebsocketData>& record = entry.second;
    if (!record || !record->websocket)
    {
      ZUNO_LOG_WARNING << "WebsocketConnectionManager connection list holds invalid data" << '\n';
      continue;
    }
    try
    {
      ClientConnectionInformation other;
      if (!connections.getClientInfo(record->websocket->peerAddress(), other))
      {
        return false;
      }
      if (other.clientIdText == identity.first && record->websocket->address().port() == identity.second)
      {
        return true;
      }
    }
    catch (const Poco::Exception& e)
    {
      ZUNO_LOG_WARNING << "Failed to check connection of socket " << request.clientAddress().toString() << ": "
                       << e.displayText() << '\n';
    }
    catch (const std::exception& e)
    {
      ZUNO_LOG_WARNING << "Failed to check connection of socket " << request.clientAddress().toString() << ": "
                       << e.what() << '\n';
    }
  }
  return false;
}

bool WebsocketConnectionManager::shutdownConnection(const WebSocketProxy& proxy)
{
  if (!proxy.websocket())
  {
    return false;
  }
  const Poco::Net::WebSocket& socket = *proxy.websocket();
  ZUNO_LOG_DEBUG << "Shutdown Websocket Connection '" << peerAddressText(socket) << "'." << '\n';
  // The unbind comes before the CLOSE frame within the removal, so no queued frame follows it.
  return removeConnection(socket, REMOVE_SHUTDOWN | REMOVE_UNBIND);
}

void WebsocketConnectionManager::bindConnection(const Poco::Net::WebSocket& socket)
{
  ZUNO_LOG_DEBUG << "Bind event handler for connection '" << peerAddressText(socket) << "'." << '\n';
  qev::MutexLock lock(m_messageQueueMutex);
  m_bound.insert(socket.impl());
  requestHandlerCommand(socket, HandlerCommand::BIND);
}

void WebsocketConnectionManager::unbindConnection(const Poco::Net::WebSocket& socket)
{
  ZUNO_LOG_DEBUG << "Unbind event handler for connection '" << peerAddressText(socket) << "'." << '\n';
  m_reactor.removeEventHandler(socket, observer(*this, &WebsocketConnectionManager::onSocketReadable));
  m_reactor.removeEventHandler(socket, observer(*this, &WebsocketConnectionManager::onSocketError));
  m_reactor.removeEventHandler(socket, observer(*this, &WebsocketConnectionManager::onReactorShutdown));
  m_reactor.removeEventHandler(socket, observer(*this, &WebsocketConnectionManager::onSocketWriteable));
  ZUNO_LOG_TRACE << "Event handler unregistered." << '\n';
}

void WebsocketConnectionManager::removeWritableHandler(const Poco::Net::WebSocket& socket)
{
  m_reactor.removeEventHandler(socket, observer(*this, &WebsocketConnectionManager::onSocketWriteable));
  // Poco 1.11.0 leaves the socket armed for writing in the reactor's poll set when other
  // observers remain, and the reactor thread then spins on a socket that is always writable.
  // Adding the readable observer again recomputes the poll set's interest from the observers.
  const auto readable = observer(*this, &WebsocketConnectionManager::onSocketReadable);
  if (m_reactor.hasEventHandler(socket, readable))
  {
    m_reactor.addEventHandler(socket, readable);
  }
}

bool WebsocketConnectionManager::removeAllBindings(const Poco::Net::WebSocket& socket)
{
  try
  {
    ZUNO_LOG_DEBUG << "Remove Bindings for Websocket " << peerAddressText(socket) << '\n';
    bool unbind = false;
    {
      qev::MutexLock lock(m_messageQueueMutex);
      m_messageQueues.erase(socket);
      unbind = m_bound.erase(socket.impl()) != 0;
      if (unbind)
      {
        requestHandlerCommand(socket, HandlerCommand::UNBIND);
      }
    }
    ZUNO_LOG_TRACE << "Remove MessageQueue entries for Websocket " << peerAddressText(socket) << '\n';
    if (unbind && onReactorThread())
    {
      processHandlerCommands();
    }
    else if (unbind)
    {
      reactorWakeUp();
    }
  }
  catch (const std::exception& e)
  {
    ZUNO_LOG_ERROR << "Caught Exception while removing Websocket bindings: " << e.what() << '\n';
  }
  return true;
}

bool WebsocketConnectionManager::findWebsocketData(const Poco::Net::WebSocket& socket,
                                                   Poco::SharedPtr<WebsocketData>& out) const
{
  qev::MutexLock lock(m_connectionDataMutex);
  const auto it = m_connectionData.find(socket.impl());
  if (it == m_connectionData.end())
  {
    return false;
  }
  out = it->second;
  return !out.isNull();
}

void WebsocketConnectionManager::invokeCloseWebsocketConnection(const Poco::SharedPtr<WebsocketData>& record,
                                                                unsigned char flags)
{
  if (!record || !record->websocket)
  {
    ZUNO_LOG_WARNING << "Unable to invoke close for websocket based on invalid connection data" << '\n';
    return;
  }
  try
  {
    ZUNO_LOG_TRACE << "Send notification about closing of websocket to " << peerAddressText(*record->websocket) << '\n';
    const WebSocketProxy proxy(record->websocket, this);
    const WebsocketEventPayload payload{proxy, closeReason(flags)};
    socketClosedEvent.notify(this, payload);
  }
  catch (const Poco::Exception& e)
  {
    ZUNO_LOG_ERROR << "Some exception has been thrown while or notifying about socket close. '" << e.displayText() << "'"
                   << '\n';
  }
  catch (const std::exception& e)
  {
    ZUNO_LOG_ERROR << "Some exception has been thrown while or notifying about socket close. " << e.what() << '\n';
  }
  catch (...)
  {
    ZUNO_LOG_ERROR << "Some exception has been thrown while or notifying about socket close. WS address: "
                   << peerAddressText(*record->websocket) << '\n';
  }
}

void WebsocketConnectionManager::finishRemoval(const Poco::SharedPtr<WebsocketData>& record, unsigned char flags)
{
  ZUNO_LOG_TRACE << "WSCM: removeConnection(iter) - flags: " << static_cast<int>(flags) << '\n';
  if (!record || !record->websocket)
  {
    ZUNO_LOG_TRACE << "WSCM: removeConnection(iter): empty entry in WebsocketDataContainer" << '\n';
    return;
  }
  const Poco::Net::WebSocket& socket = *record->websocket;
  ZUNO_LOG_TRACE << "WSCM: removeConnection(iter): remove connection to " << peerAddressText(socket) << '\n';
  invokeCloseWebsocketConnection(record, flags);
  if (flags & REMOVE_UNBIND)
  {
    bool unbound = false;
    if (!(flags & REMOVE_UNBIND_ON_WORKER))
    {
      ZUNO_LOG_TRACE << "WSCM: removeConnection(iter): Execute synchronous unbind" << '\n';
      unbound = removeAllBindings(socket);
    }
    if (!unbound)
    {
      ZUNO_LOG_TRACE << "WSCM: removeConnection(iter): Enqueue asynchronous unbind" << '\n';
      m_workerQueue.enqueueNotification(new WebsocketEventNotification(WebsocketEventNotification::REMOVED, record->websocket));
    }
  }
  else
  {
    ZUNO_LOG_TRACE << "WSCM: removeConnection(iter): Suppress unbind" << '\n';
  }
  if (flags & REMOVE_SHUTDOWN)
  {
    ZUNO_LOG_DEBUG << "WSCM: shutdown websocket" << '\n';
    try
    {
      Poco::Net::WebSocket closing(socket);
      qev::MutexLock lock(record->sendMutex);
      closing.shutdown();
    }
    catch (const Poco::Net::ConnectionResetException& e)
    {
      ZUNO_LOG_WARNING << "Caught Exception while closing socket connection: " << e.displayText() << "'. Connection '"
                       << peerAddressText(socket) << "' already closed." << '\n';
    }
    catch (...)
    {
      ZUNO_LOG_WARNING << "Unexpected Exception while closing socket connection." << '\n';
    }
  }
  else
  {
    ZUNO_LOG_TRACE << "WSCM: removeConnection(iter): Suppress shutdown" << '\n';
  }
}

bool WebsocketConnectionManager::removeConnection(const Poco::Net::WebSocket& socket, unsigned char flags)
{
  ZUNO_LOG_TRACE << "WSCM: removeConnection(socket)" << '\n';
  bool removed = false;
  try
  {
    Poco::SharedPtr<WebsocketData> record;
    {
      qev::MutexLock lock(m_connectionDataMutex);
      const auto it = m_connectionData.find(socket.impl());
      if (it == m_connectionData.end())
      {
        ZUNO_LOG_DEBUG << "Could not find websocket connection info for " << peerAddressText(socket)
                       << ". Can not remove websocket connection." << '\n';
        return false;
      }
      record = it->second;
      m_connectionData.erase(it);
    }
    finishRemoval(record, flags);
    removed = true;
  }
  catch (const Poco::Exception& e)
  {
    ZUNO_LOG_WARNING << "Caught exception while removing websocket - " << e.displayText()
                     << (e.code() == 107 ? std::string() : " (" + std::to_string(e.code()) + ")") << '\n';
  }
  catch (const std::exception& e)
  {
    ZUNO_LOG_WARNING << "Caught exception while removing websocket - " << e.what() << '\n';
  }
  updateConnectionSurveillanceTimer();
  return removed;
}

void WebsocketConnectionManager::clearConnections()
{
  WebsocketDataContainer records;
  {
    qev::MutexLock lock(m_connectionDataMutex);
    records.swap(m_connectionData);
  }
  for (const auto& entry : records)
  {
    finishRemoval(entry.second, REMOVE_SHUTDOWN | REMOVE_UNBIND | REMOVE_UNBIND_ON_WORKER);
  }
}

void WebsocketConnectionManager::enqueueRemoval(const Poco::Net::WebSocket& socket, unsigned char flags)
{
  m_workerQueue.enqueueNotification(
    new WebsocketEventNotification(WebsocketEventNotification::REMOVE, new Poco::Net::WebSocket(socket), flags));
}

void WebsocketConnectionManager::updateConnectionSurveillanceTimer()
{
  qev::MutexLock surveillanceLock(m_surveillanceMutex);
  if (!m_surveillanceTimer)
  {
    return;
  }
  std::int64_t period = SURVEILLANCE_PERIOD_US;
  {
    qev::MutexLock lock(m_connectionDataMutex);
    for (const auto& entry : m_connectionData)
    {
      if (entry.second)
      {
        period = std::min(period, entry.second->pingTimeout);
      }
    }
  }
  const std::int64_t periodMs = period / 1000;
  if (periodMs == m_timeoutBeforePing)
  {
    return;
  }
  m_timeoutBeforePing = periodMs;
  // The timer refuses to schedule a cancelled task again: a fresh task replaces the old one.
  m_surveillanceTask->cancel();
  m_surveillanceTask = new Poco::Util::TimerTaskAdapter<WebsocketConnectionManager>(
    *this, &WebsocketConnectionManager::onSurveillanceTimer);
  m_surveillanceTimer->scheduleAtFixedRate(m_surveillanceTask, static_cast<long>(periodMs), static_cast<long>(periodMs));
  ZUNO_LOG_TRACE << "TimeoutBeforePing timer updated to " << periodMs << " ms" << '\n';
}

void WebsocketConnectionManager::onSurveillanceTimer(Poco::Util::TimerTask& /*task*/)
{
  static const bool named =
    DebugUtils::setThreadName("WSCM_PingTi", "WebsocketConnectionManager Ping Timer");
  (void)named;
  std::vector<Removal> removals;
  std::vector<Poco::SharedPtr<WebsocketData>> pings;
  try
  {
    qev::MutexLock lock(m_connectionDataMutex);
    if (m_connectionData.empty())
    {
      return;
    }
    ZUNO_LOG_TRACE << "Websocket Surveillance timer called" << '\n';
    const std::int64_t time = now();
    for (auto it = m_connectionData.begin(); it != m_connectionData.end();)
    {
      const Poco::SharedPtr<WebsocketData> record = it->second;
      if (!record || !record->websocket)
      {
        ZUNO_LOG_WARNING << "Found invalid websocket connection info" << '\n';
        removals.emplace_back(record, REMOVE_SHUTDOWN | REMOVE_UNBIND | REMOVE_UNBIND_ON_WORKER);
        it = m_connectionData.erase(it);
        continue;
      }
      if (time - record->lastAction < record->pingTimeout)
      {
        ++it;
        continue;
      }
      if (record->pongPending >= 2)
      {
        ZUNO_LOG_ERROR << "Close Websocket " << peerAddressText(*record->websocket) << " because of timeout." << '\n';
        removals.emplace_back(record, REMOVE_SHUTDOWN | REMOVE_UNBIND | REMOVE_UNBIND_ON_WORKER | REMOVE_PONG_TIMEOUT);
        it = m_connectionData.erase(it);
        continue;
      }
      ++record->pongPending;
      record->lastAction = time;
      pings.push_back(record);
      ZUNO_LOG_TRACE << "Websocket PING sent to " << peerAddressText(*record->websocket) << '\n';
      ++it;
    }
  }
  catch (const Poco::Exception& e)
  {
    ZUNO_LOG_ERROR << "Caught Exception in onSurveillanceTimer: " << e.displayText() << '\n';
  }
  catch (const std::exception& e)
  {
    ZUNO_LOG_ERROR << "Caught Exception in onSurveillanceTimer: " << e.what() << '\n';
  }
  for (const auto& record : pings)
  {
    sendFrame(*record->websocket, MessageFrame{std::string(), FLAGS_PING});
  }
  for (const auto& removal : removals)
  {
    finishRemoval(removal.first, removal.second);
  }
}

void WebsocketConnectionManager::onReactorShutdown(const Poco::AutoPtr<Poco::Net::ShutdownNotification>& notification)
{
  ZUNO_LOG_TRACE << "WSCM: onReactorShutdown" << '\n';
  try
  {
    if (!notification)
    {
      throw Poco::NullPointerException();
    }
    removeConnection(Poco::Net::WebSocket(notification->socket()), REMOVE_SHUTDOWN | REMOVE_UNBIND);
  }
  catch (const Poco::Exception& e)
  {
    ZUNO_LOG_ERROR << "Exception in onReactorShutdown: '" << e.displayText() << "'" << '\n';
  }
  catch (const std::exception& e)
  {
    ZUNO_LOG_ERROR << "Exception in onReactorShutdown: '" << e.what() << "'" << '\n';
  }
  catch (...)
  {
    ZUNO_LOG_ERROR << "Unknown Exception in onReactorShutdown" << '\n';
  }
}

void WebsocketConnectionManager::onSocketError(const Poco::AutoPtr<Poco::Net::ErrorNotification>& notification)
{
  ZUNO_LOG_TRACE << "WSCM: onSocketError" << '\n';
  try
  {
    const Poco::Net::WebSocket socket(notification->socket());
    ZUNO_LOG_WARNING << "Some error occured on websocket with address: " << peerAddressText(socket) << '\n';
    removeConnection(socket, REMOVE_UNBIND);
  }
  catch (const Poco::Exception& e)
  {
    ZUNO_LOG_ERROR << "Caught exception during error handling for websocket connection: " << e.displayText() << '\n';
  }
  catch (const std::exception& e)
  {
    ZUNO_LOG_ERROR << "Caught exception during error handling for websocket connection: " << e.what() << '\n';
  }
}

// ---- Frame transfer ---------------------------------------------------------------------------

void WebsocketConnectionManager::sendMessage(const Poco::Net::WebSocket& socket, const std::string& text)
{
  sendFrame(socket, MessageFrame{text, FLAGS_TEXT});
}

void WebsocketConnectionManager::sendFrame(const Poco::Net::WebSocket& socket, const MessageFrame& frame)
{
  try
  {
    ZUNO_LOG_TRACE << "Websocket SendMessage '" << peerAddressText(socket) << "'." << '\n';
    std::size_t overflow = 0;
    {
      qev::MutexLock lock(m_messageQueueMutex);
      if (m_bound.count(socket.impl()) == 0)
      {
        lock.unlock();
        ZUNO_LOG_WARNING << "Can not find ConnectionData for Websocket " << peerAddressText(socket)
                         << ". Frame dropped." << '\n';
        return;
      }
      OutgoingQueue& queue = m_messageQueues[socket];
      if (queue.overflowed)
      {
        return;
      }
      if (queue.bytes + frame.payload.size() > MAX_QUEUED_BYTES)
      {
        overflow = queue.bytes + frame.payload.size();
        queue.overflowed = true;
        queue.frames.clear();
        queue.bytes = 0;
      }
      else
      {
        queue.frames.push_back(frame);
        queue.bytes += frame.payload.size();
        if (!queue.armed)
        {
          requestHandlerCommand(socket, HandlerCommand::ARM);
          queue.armed = true;
        }
      }
    }
    if (overflow != 0)
    {
      ZUNO_LOG_WARNING << "Send queue of websocket " << peerAddressText(socket) << " overflowed (" << overflow
                       << " bytes). Removing connection." << '\n';
      // The sender may hold locks the close delegates need: the worker removes the connection.
      enqueueRemoval(socket, REMOVE_UNBIND | REMOVE_QUEUE_OVERFLOW);
      return;
    }
    reactorWakeUp();
  }
  catch (const Poco::Exception& e)
  {
    ZUNO_LOG_ERROR << "Caught Exception '" << e.displayText() << "' while sending message" << '\n';
  }
  catch (const std::exception& e)
  {
    ZUNO_LOG_ERROR << "Caught Exception '" << e.what() << "' while sending message" << '\n';
  }
}

void WebsocketConnectionManager::invokeSocketDataAvailable(const Poco::Net::WebSocket& socket, const std::string& text,
                                                           int flags)
{
  Poco::SharedPtr<WebsocketData> record;
  if (findWebsocketData(socket, record))
  {
    m_workerQueue.enqueueNotification(new WebSocketDataReceivedNotification(record, text, flags));
  }
}

void WebsocketConnectionManager::onSocketReadable(const Poco::AutoPtr<Poco::Net::ReadableNotification>& notification)
{
  ZUNO_LOG_TRACE << "Websocket onSocketReadable" << '\n';
  static const bool named = DebugUtils::setThreadName("WSCMSockRct", "WebsocketConnectionManager SocketReactor");
  (void)named;
  if (notification->socket().impl() == m_wakeUpSocket.impl())
  {
    onWakeUp();
    return;
  }
  Poco::Net::WebSocket socket(notification->socket());
  Poco::SharedPtr<WebsocketData> record;
  if (!findWebsocketData(socket, record))
  {
    // A connection removed while its bind was on the way: its handlers go now, or the reactor
    // would watch it (and, at its end, spin on it) for ever.
    ZUNO_LOG_DEBUG << "Websocket " << peerAddressText(socket) << " is not registered. Removing its event handlers."
                   << '\n';
    removeAllBindings(socket);
    return;
  }
  readFrame(socket, record);
}

void WebsocketConnectionManager::readFrame(const Poco::Net::WebSocket& constSocket,
                                           const Poco::SharedPtr<WebsocketData>& record)
{
  Poco::Net::WebSocket socket(constSocket);
  unsigned char removal = 0;
  try
  {
    int flags = 0;
    const int available = socket.available();
    if (available == 0)
    {
      ZUNO_LOG_DEBUG << "Websocket connection closed (available = 0)." << '\n';
      removal = REMOVE_UNBIND | REMOVE_CYCLE_TIMEOUT;
    }
    else
    {
      const std::size_t wanted = 2 * static_cast<std::size_t>(available);
      if (wanted < RECEIVE_BUFFER_LIMIT && wanted > m_receiveBuffer.size())
      {
        m_receiveBuffer.resize(wanted, 0);
        ZUNO_LOG_WARNING << "WebSocket receive buffer increased (" << m_receiveBuffer.size()
                         << ") due to available data size (" << available << ")" << '\n';
      }
      record->lastAction = now();
      ZUNO_LOG_TRACE << "Updated lastAction value" << '\n';
      const int n = socket.receiveFrame(m_receiveBuffer.data(), static_cast<int>(m_receiveBuffer.size()), flags);
      const int opcode = flags & Poco::Net::WebSocket::FRAME_OP_BITMASK;
      if (n > 0 && opcode == OPCODE_CLOSE)
      {
        ZUNO_LOG_TRACE << "Websocket connection closed by peer gracefully." << '\n';
        removal = REMOVE_SHUTDOWN | REMOVE_UNBIND;
      }
      else if (n > 0)
      {
        const std::string payload(m_receiveBuffer.data(), static_cast<std::size_t>(n));
        try
        {
          if (opcode == OPCODE_PING)
          {
            ZUNO_LOG_TRACE << "WebSocket PING was received with data: " << payload << '\n';
            sendFrame(socket, MessageFrame{payload, FLAGS_PONG});
          }
          else if (opcode == OPCODE_PONG)
          {
            ZUNO_LOG_TRACE << "WebSocket PONG received from " << peerAddressText(socket) << " with data : " << payload
                           << '\n';
            record->pongPending = 0;
          }
          else
          {
            invokeSocketDataAvailable(socket, payload, flags);
          }
        }
        catch (const Poco::Exception& e)
        {
          ZUNO_LOG_ERROR << "Some exception has been thrown while notifying about SocketDataAvailable. '"
                         << e.displayText() << "'" << '\n';
        }
        catch (const std::exception& e)
        {
          ZUNO_LOG_ERROR << "Some exception has been thrown while notifying about SocketDataAvailable. '" << e.what()
                         << "'" << '\n';
        }
        catch (...)
        {
          ZUNO_LOG_ERROR << "Some exception has been thrown while notifying about SocketDataAvailable. Exception type unknown."
                         << '\n';
        }
      }
      else if (opcode == OPCODE_PING)
      {
        ZUNO_LOG_TRACE << "WebSocket PING was received from " << peerAddressText(socket) << ", not containing any data"
                       << '\n';
        sendFrame(socket, MessageFrame{std::string(), FLAGS_PONG});
      }
      else if (opcode == OPCODE_PONG)
      {
        ZUNO_LOG_TRACE << "WebSocket PONG received from " << peerAddressText(socket) << ", not containing any data"
                       << '\n';
        ZUNO_LOG_TRACE << "WebSocket reset PONG pending" << '\n';
        record->pongPending = 0;
      }
      else
      {
        ZUNO_LOG_DEBUG << "Websocket connection closed by peer without shutdown." << '\n';
        removal = REMOVE_UNBIND;
      }
    }
  }
  catch (const Poco::TimeoutException& e)
  {
    ZUNO_LOG_ERROR << "Some exception has been thrown while reading from websocket. Exception: " << e.displayText()
                   << '\n';
    removal = REMOVE_UNBIND | REMOVE_CYCLE_TIMEOUT;
  }
  catch (const Poco::Exception& e)
  {
    ZUNO_LOG_ERROR << "Some exception has been thrown while reading from websocket. Exception: " << e.displayText()
                   << '\n';
    removal = REMOVE_UNBIND;
  }
  catch (const std::exception& e)
  {
    ZUNO_LOG_ERROR << "Caught Exception '" << e.what() << "' while reading from websocket." << '\n';
    removal = REMOVE_UNBIND;
  }
  catch (...)
  {
    ZUNO_LOG_ERROR << "Unknown exception has been thrown while reading from websocket." << '\n';
    removal = REMOVE_UNBIND;
  }
  if (removal != 0)
  {
    ZUNO_LOG_DEBUG << "Websocket closed by peer. Removing connection '" << peerAddressText(socket) << "'." << '\n';
    removeConnection(socket, removal);
  }
}

void WebsocketConnectionManager::onSocketWriteable(const Poco::AutoPtr<Poco::Net::WritableNotification>& notification)
{
  ZUNO_LOG_TRACE << "Websocket onSocketWriteable" << '\n';
  const Poco::Net::WebSocket socket(notification->socket());
  Poco::SharedPtr<WebsocketData> record;
  if (!findWebsocketData(socket, record))
  {
    ZUNO_LOG_WARNING << "Can not find ConnectionData for Websocket " << peerAddressText(socket)
                     << ". Removing event handler and erase message queue." << '\n';
    removeAllBindings(socket);
    return;
  }
  if (writeQueuedFrames(socket, record))
  {
    ZUNO_LOG_TRACE << "Remove Binding to WritableNotification for Websocket " << peerAddressText(socket) << '\n';
    removeWritableHandler(socket);
  }
}

bool WebsocketConnectionManager::writeQueuedFrames(const Poco::Net::WebSocket& constSocket,
                                                   const Poco::SharedPtr<WebsocketData>& record)
{
  Poco::Net::WebSocket socket(constSocket);
  std::deque<MessageFrame> frames;
  {
    qev::MutexLock lock(m_messageQueueMutex);
    const auto it = m_messageQueues.find(socket);
    if (it != m_messageQueues.end())
    {
      // Written without the queue lock: senders go on queueing while this socket is written.
      frames.swap(it->second.frames);
      it->second.bytes = 0;
    }
  }
  if (frames.empty())
  {
    ZUNO_LOG_TRACE << "nothing to do for socket " << peerAddressText(socket) << '\n';
  }
  bool failed = true;
  std::string failure;
  try
  {
    qev::MutexLock sendLock(record->sendMutex);
    for (const MessageFrame& frame : frames)
    {
      if (frame.flags == FLAGS_TEXT)
      {
        ZUNO_LOG_TRACE << "Websocket sending to " << peerAddressText(socket) << ": "
                       << Header::loggableJsonText(frame.payload) << '\n';
      }
      else if (frame.flags == FLAGS_PING || frame.flags == FLAGS_PONG)
      {
        ZUNO_LOG_TRACE << "Websocket sending Ping/Pong frame to " << peerAddressText(socket) << '\n';
      }
      socket.sendFrame(frame.payload.data(), static_cast<int>(frame.payload.size()), frame.flags);
    }
    failed = false;
  }
  catch (const Poco::Exception& e)
  {
    failure = e.displayText();
  }
  catch (const std::exception& e)
  {
    failure = e.what();
  }
  if (failed)
  {
    ZUNO_LOG_ERROR << "Exception has been thrown while writing to websocket. '" << failure << "'" << '\n';
    ZUNO_LOG_WARNING << "Error occured for a websocket connection. Removing connection '" << peerAddressText(socket)
                     << "'." << '\n';
    removeConnection(socket, REMOVE_UNBIND);
    return true;
  }
  if (!frames.empty())
  {
    record->lastAction = now();
  }
  qev::MutexLock lock(m_messageQueueMutex);
  const auto it = m_messageQueues.find(socket);
  if (it == m_messageQueues.end())
  {
    return true;
  }
  // While frames wait the handler stays (or is added by the caller); a frame queued once the
  // queue is found drained asks for it again.
  it->second.armed = !it->second.frames.empty();
  return !it->second.armed;
}

// ---- Worker -----------------------------------------------------------------------------------

WebsocketConnectionManager::WorkerThread::WorkerThread(WebsocketConnectionManager& manager,
                                                       Poco::NotificationQueue& queue,
                                                       Poco::BasicEvent<const WebsocketDataEventPayload>& dataAvailableEvent)
  : m_manager(manager), m_queue(queue), m_dataAvailableEvent(dataAvailableEvent)
{
  ZUNO_LOG_DEBUG << "Create WorkerThread" << '\n';
}

void WebsocketConnectionManager::WorkerThread::run()
{
  DebugUtils::setThreadName("WSCMWorker", "WebsocketConnectionManager::WorkerThread::run");
  for (;;)
  {
    Poco::AutoPtr<Poco::Notification> notification;
    try
    {
      notification = m_queue.waitDequeueNotification();
    }
    catch (const std::exception& e)
    {
      ZUNO_LOG_FATAL << "Caught Exception '" << e.what() << "' while retrieving an event for WSCM WorkerThread" << '\n';
      throw;
    }
    const auto* event = dynamic_cast<const WebsocketEventNotification*>(notification.get());
    if (event == nullptr)
    {
      continue;
    }
    try
    {
      switch (event->type)
      {
        case WebsocketEventNotification::DATA_RECEIVED:
          if (const auto* data = dynamic_cast<const WebSocketDataReceivedNotification*>(event))
          {
            ZUNO_LOG_TRACE << "Handle Websocket DataAvailable Event" << '\n';
            try
            {
              const WebSocketProxy proxy(data->websocketData->websocket, &m_manager);
              const WebsocketDataEventPayload payload{proxy, std::string(), data->text, data->flags};
              ZUNO_LOG_TRACE << "Websocket notify about new data: " << Header::loggableJsonText(data->text) << '\n';
              m_dataAvailableEvent.notify(this, payload);
            }
            catch (const std::exception& e)
            {
              ZUNO_LOG_ERROR << "Caught Exception while sending DataAvailable notifications - " << e.what() << '\n';
            }
          }
          break;
        case WebsocketEventNotification::REMOVED:
          ZUNO_LOG_TRACE << "Handle Websocket Removed Event" << '\n';
          if (event->websocket)
          {
            m_manager.removeAllBindings(*event->websocket);
          }
          break;
        case WebsocketEventNotification::REMOVE:
          if (event->websocket && !m_manager.removeConnection(*event->websocket, event->removalFlags))
          {
            // Not (or no longer) registered: its queue and handlers go all the same.
            m_manager.removeAllBindings(*event->websocket);
          }
          break;
        case WebsocketEventNotification::SHUTDOWN:
          ZUNO_LOG_TRACE << "Handle WorkerThread Shutdown Event" << '\n';
          return;
        default:
          break;
      }
    }
    catch (const std::exception& e)
    {
      ZUNO_LOG_CRITICAL << "Caught exception in WSCM WorkerThread: " << e.what() << '\n';
    }
  }
}

}  // namespace Net
}  // namespace Zuno
