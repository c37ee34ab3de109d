#include "Websocket/WebsocketConnectionManager.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <Poco/Buffer.h>
#include <Poco/Exception.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerRequestImpl.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/HTTPServerSession.h>
#include <Poco/Net/NetException.h>
#include <Poco/Notification.h>
#include <Poco/Util/TimerTaskAdapter.h>

#include "ApplicationServices/ApplicationServices.h"
#include "ClientConnectionManager.h"
#include "Http/Header.h"
#include "Logging/Log.h"
#include "Time/TimerFixed.h"
#include "Util/DebugUtils.h"
#include "Util/HeapTrim.h"

namespace Zuno {
namespace Net {

namespace {

const std::int64_t DEFAULT_PING_TIMEOUT_US = 60000000;
const long MINIMUM_PING_TIMEOUT_MS = 50;
const std::int64_t SURVEILLANCE_PERIOD_US = 10000000;
/// Bytes read from a socket per system call, and read or written at most per turn of the
/// reactor, so that one busy peer cannot keep the others waiting.
const std::size_t READ_CHUNK = 64 * 1024;
const std::size_t READ_PER_TURN = 256 * 1024;
const std::size_t WRITE_PER_TURN = 256 * 1024;

/// Released input after which the worker gives freed memory back to the system once it has no
/// other message waiting: glibc keeps what a flood of large messages left behind otherwise.
const std::size_t TRIM_AFTER_BYTES = 8 * 1024 * 1024;
/// Past the inbound budget a connection that holds less than this share of it is still read:
/// a client with small requests is served beside those that flood. The share is never less
/// than a few small messages hold, their bookkeeping counted.
const std::size_t SMALL_SHARE = 1024;
const std::size_t SMALL_MESSAGES = 16;

const int FLAGS_TEXT = 0x81;
const int FLAGS_PING = 0x89;
const int FLAGS_PONG = 0x8A;

const std::uint16_t CLOSE_NORMAL = 1000;
const std::uint16_t CLOSE_PROTOCOL_ERROR = 1002;
const std::uint16_t CLOSE_POLICY_VIOLATION = 1008;
const std::uint16_t CLOSE_TOO_BIG = 1009;

std::int64_t now()
{
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
    .count();
}

/// The peer text of a registered connection: its address as it was at the registration.
std::string peerText(const WebsocketConnectionManager::WebsocketData& record)
{
  return record.proxy.peerAddress().toString();
}

using RemovalFlags = WebsocketConnectionManager::RemovalFlags;

std::string closeReason(RemovalFlags flags)
{
  using Manager = WebsocketConnectionManager;
  // The first cause named wins.
  static const std::pair<RemovalFlags, const char*> REASONS[] = {
    {Manager::REMOVE_QUEUE_OVERFLOW, "send queue overflow"}, {Manager::REMOVE_SEND_TIMEOUT, "send timeout"},
    {Manager::REMOVE_MESSAGE_TOO_BIG, "message too big"},    {Manager::REMOVE_PROTOCOL_ERROR, "protocol error"},
    {Manager::REMOVE_PONG_TIMEOUT, "PONG timeout"},          {Manager::REMOVE_CYCLE_TIMEOUT, "cycle timeout"},
    {Manager::REMOVE_SHUTDOWN, "normal shutdown"}};
  for (const auto& reason : REASONS)
  {
    if ((flags & reason.first) != 0)
    {
      return reason.second;
    }
  }
  return "";
}

/// The status of the CLOSE frame a removal sends; 0 for none.
std::uint16_t closeStatus(RemovalFlags flags)
{
  using Manager = WebsocketConnectionManager;
  if ((flags & Manager::REMOVE_MESSAGE_TOO_BIG) != 0)
  {
    return CLOSE_TOO_BIG;
  }
  if ((flags & Manager::REMOVE_PROTOCOL_ERROR) != 0)
  {
    return CLOSE_PROTOCOL_ERROR;
  }
  if ((flags & Manager::REMOVE_QUEUE_OVERFLOW) != 0)
  {
    return CLOSE_POLICY_VIOLATION;
  }
  return (flags & Manager::REMOVE_SHUTDOWN) != 0 ? CLOSE_NORMAL : 0;
}

/// Milliseconds from time until deadline, rounded up, at least 0.
int millisecondsUntil(std::int64_t deadline, std::int64_t time)
{
  const std::int64_t remaining = deadline - time;
  return remaining <= 0 ? 0 : static_cast<int>(std::min<std::int64_t>((remaining + 999) / 1000, 1 << 30));
}

/// The earlier of two time-outs in milliseconds, -1 standing for none.
int sooner(int a, int b)
{
  return a < 0 ? b : (b < 0 ? a : std::min(a, b));
}

/// Whether bytes of the peer wait unread in the socket.
bool bytesWaiting(int descriptor)
{
  int count = 0;
  return ::ioctl(descriptor, FIONREAD, &count) == 0 && count > 0;
}

/// Bytes the socket holds for its peer, sent and not yet acknowledged or not yet sent; 0 when it
/// cannot tell.
std::size_t bytesOwed(int descriptor)
{
  int count = 0;
  return ::ioctl(descriptor, SIOCOUTQ, &count) == 0 && count > 0 ? static_cast<std::size_t>(count) : 0;
}

/// Lets the socket take (and report room for) no more than bytes that it has not sent yet: what a
/// peer has not read then waits in the connection's queue, where its bound and the senders that
/// wait for room see it, not in a buffer the kernel grows to megabytes for a peer that reads.
void holdLittleUnsent(int descriptor, std::size_t bytes)
{
  const int value = static_cast<int>(std::min<std::size_t>(bytes, 1u << 30));
  if (::setsockopt(descriptor, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &value, sizeof value) != 0)
  {
    ZUNO_LOG_DEBUG << "Websocket: the socket keeps its own bound of unsent bytes (" << std::strerror(errno) << ")"
                   << '\n';
  }
}

/// A socket error by which the peer ended the connection: its ordinary going, no fault here.
bool peerWentAway(int error)
{
  return error == ECONNRESET || error == EPIPE || error == ENOTCONN;
}

/// Bytes the HTTP session read beyond the upgrade request, taken out of it before the
/// handshake, so that the reactor (not Poco's frame reader) reads them.
std::string takeReceivedBytes(Poco::Net::HTTPServerRequest& request)
{
  auto* serverRequest = dynamic_cast<Poco::Net::HTTPServerRequestImpl*>(&request);
  if (serverRequest == nullptr)
  {
    return std::string();
  }
  Poco::Buffer<char> buffer(0);
  serverRequest->session().drainBuffer(buffer);
  return std::string(buffer.begin(), buffer.size());
}

/// Work for the worker thread.
class WebsocketEventNotification : public Poco::Notification
{
public:
  enum Kind : std::uint32_t
  {
    SHUTDOWN = 0,
    DATA_RECEIVED = 1,
    CLOSED = 4,  ///< close event of a connection the reactor removed
    NONE = 5     ///< (an item of no kind: dropped)
  };

  WebsocketEventNotification(Kind kind, const Poco::SharedPtr<Poco::Net::WebSocket>& socket, RemovalFlags flags = 0,
                             const Poco::SharedPtr<WebsocketConnectionManager::WebsocketData>& record = nullptr)
    : type(kind), websocket(socket), removalFlags(flags), websocketData(record)
  {
  }

  const std::uint32_t type;
  const Poco::SharedPtr<Poco::Net::WebSocket> websocket;
  const RemovalFlags removalFlags;
  const Poco::SharedPtr<WebsocketConnectionManager::WebsocketData> websocketData;
};

class WebSocketDataReceivedNotification : public WebsocketEventNotification
{
public:
  WebSocketDataReceivedNotification(const Poco::SharedPtr<WebsocketConnectionManager::WebsocketData>& record,
                                    std::string& payload, int frameFlags)
    : WebsocketEventNotification(DATA_RECEIVED, Poco::SharedPtr<Poco::Net::WebSocket>(), 0, record),
      text(std::move(payload)),
      flags(frameFlags)
  {
  }

  /// Handed on at the message's last turn, as its last piece, when that is all of it.
  std::string text;
  const int flags;
};

/// What a received message holds besides its text, and what a turn of the worker costs besides
/// the bytes it hands on: its notification and its slot in the inbound queue.
std::size_t messageBytes()
{
  return WebsocketInboundQueue::heapBlock(sizeof(WebSocketDataReceivedNotification)) +
         WebsocketInboundQueue::SLOT_BYTES;
}

}  // namespace

WebsocketConnectionManager::WebsocketData::WebsocketData(const Poco::SharedPtr<Poco::Net::WebSocket>& socket,
                                                         std::int64_t pingTimeoutMicroseconds,
                                                         WebsocketConnectionManager* manager)
  : websocket(socket), proxy(socket, manager), lastAction(now()), pongPending(0), pingTimeout(pingTimeoutMicroseconds)
{
}

WebsocketConnectionManager::Channel::Channel(const Poco::SharedPtr<WebsocketData>& connection,
                                             std::size_t maxMessageBytes)
  : record(connection), fd(connection->websocket->impl()->sockfd()), codec(maxMessageBytes)
{
}

WebsocketConnectionManager::WebsocketConnectionManager() : WebsocketConnectionManager(Limits()) {}

WebsocketConnectionManager::WebsocketConnectionManager(const Limits& limits)
  : m_limits(limits),
    m_readBuffer(READ_CHUNK),
    m_reactorRunnable(*this, &WebsocketConnectionManager::runReactor),
    m_inbound(WebsocketInboundQueue::Limits{limits.maxInboundBytes, limits.resumeInboundBytes, limits.maxMessageBytes,
                                            std::max(limits.maxInboundBytes / SMALL_SHARE,
                                                     SMALL_MESSAGES * messageBytes())}),
    m_surveillanceTimer(new Poco::Util::TimerFixed()),
    m_workerPool(2, 16, 60, 0)
{
  ZUNO_LOG_TRACE << "WSCM: Starting SocketReactor" << '\n';
  m_reactorThread.start(m_reactorRunnable);

  ZUNO_LOG_TRACE << "WSCM: Starting worker threads" << '\n';
  m_workerThreads.emplace_back(new WorkerThread(*this, m_inbound));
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

  // Every connection is removed while the reactor runs: it sends their CLOSE frames and lets
  // them linger, and ends once none lingers.
  clearConnections();
  m_stopping = true;
  reactorWakeUp();
  if (!m_reactorThread.tryJoin(5000))
  {
    ZUNO_LOG_ERROR << "WSCM: SocketReactor thread did not end within 5000 ms" << '\n';
    m_reactorThread.join();
  }
  // The reactor has ended: this thread takes its state over. A connection registered meanwhile
  // is removed too; its CLOSE frame goes out as far as the socket takes it at once, and it does
  // not linger.
  clearConnections();
  processCommands();
  m_channels.clear();
  closeLingering();
  m_inbound.pushControl(
    new WebsocketEventNotification(WebsocketEventNotification::SHUTDOWN, Poco::SharedPtr<Poco::Net::WebSocket>()),
    true);
  m_workerPool.joinAll();
  m_workerThreads.clear();
}

void WebsocketConnectionManager::reactorWakeUp()
{
  if (!m_wakeUpPending.exchange(true))
  {
    const char byte = 0;
    m_wakeUpSocket.sendTo(&byte, 1, Poco::Net::SocketAddress(), 0);
  }
}

WebSocketProxy WebsocketConnectionManager::addConnection(Poco::SharedPtr<Poco::Net::WebSocket>& connection,
                                                         long pingTimeoutMs, const std::string& received)
{
  return registerConnection(connection, pingTimeoutMs, nullptr, received);
}

WebSocketProxy WebsocketConnectionManager::acceptConnection(Poco::Net::HTTPServerRequest& request,
                                                            Poco::Net::HTTPServerResponse& response, long pingTimeoutMs)
{
  return upgradeConnection(request, response, pingTimeoutMs, nullptr);
}

WebSocketProxy WebsocketConnectionManager::upgradeConnection(Poco::Net::HTTPServerRequest& request,
                                                             Poco::Net::HTTPServerResponse& response,
                                                             long pingTimeoutMs, std::optional<Identity>* upgrade)
{
  const std::string received = takeReceivedBytes(request);
  Poco::SharedPtr<Poco::Net::WebSocket> socket(new Poco::Net::WebSocket(request, response));
  return registerConnection(socket, pingTimeoutMs, upgrade, received);
}

WebSocketProxy WebsocketConnectionManager::registerConnection(Poco::SharedPtr<Poco::Net::WebSocket>& connection,
                                                              long pingTimeoutMs, std::optional<Identity>* upgrade,
                                                              const std::string& received)
{
  if (!connection)
  {
    throw Poco::NullPointerException("Invalid Websocket Ptr");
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
  // The record takes the addresses once: the log lines of the connection use them, whether or
  // not its peer is still there.
  const Poco::SharedPtr<WebsocketData> record(new WebsocketData(connection, pingTimeout, this));
  {
    qev::MutexLock lock(m_connectionDataMutex);
    if (upgrade != nullptr && upgrade->has_value())
    {
      // The identity passes from the pending upgrades to the table in one step: a client may
      // open its next connection as soon as it learns that this one closed.
      m_pendingUpgrades.erase(m_pendingUpgrades.find(**upgrade));
      upgrade->reset();
    }
    ZUNO_LOG_DEBUG << "New WebsocketConnection connection '" << peerText(*record) << "'." << '\n';
    if (m_connectionData.count(connection->impl()) != 0)
    {
      ZUNO_LOG_ERROR << "Double registration of web socket source detected with address: " << peerText(*record)
                     << ". Reject registration!" << '\n';
      throw Poco::Net::ConnectionRefusedException();
    }
    // Only the reactor reads and writes the socket from now on, and it never waits on it.
    connection->setBlocking(false);
    holdLittleUnsent(connection->impl()->sockfd(), m_limits.maxUnsentSocketBytes);
    m_connectionData[connection->impl()] = record;
  }
  updateConnectionSurveillanceTimer();
  ZUNO_LOG_DEBUG << "Bind event handler for connection '" << peerText(*record) << "'." << '\n';
  {
    qev::MutexLock lock(m_messageQueueMutex);
    m_messageQueues.erase(*connection);
    m_messageQueues.emplace(*connection, OutgoingQueue(record));
    m_commands.push_back(Command{Command::BIND, *connection, record, received, 0});
  }
  reactorWakeUp();
  return record->proxy;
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
  upgradeConnection(request, response, 0, &pending.identity);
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
      if (!connections.getClientInfo(record->proxy.peerAddress(), other))
      {
        return false;
      }
      if (other.clientIdText == identity.first && record->proxy.address().port() == identity.second)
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
  ZUNO_LOG_DEBUG << "Shutdown Websocket Connection '" << proxy.peerAddress().toString() << "'." << '\n';
  // The queue is dropped within the removal, before the CLOSE frame: no queued frame follows it.
  return removeConnection(proxy, REMOVE_SHUTDOWN | REMOVE_UNBIND);
}

void WebsocketConnectionManager::removeAllBindings(const WebSocketProxy& proxy, std::uint16_t closeStatus)
{
  try
  {
    const Poco::Net::WebSocket& socket = *proxy.websocket();
    ZUNO_LOG_DEBUG << "Remove Bindings for Websocket " << proxy.peerAddress().toString() << '\n';
    bool bound = false;
    {
      qev::MutexLock lock(m_messageQueueMutex);
      std::string rest;
      bound = unbindLocked(socket, rest);
      if (bound)
      {
        m_commands.push_back(Command{Command::END, socket, nullptr, std::move(rest), closeStatus});
      }
    }
    ZUNO_LOG_TRACE << "Remove MessageQueue entries for Websocket " << proxy.peerAddress().toString() << '\n';
    if (bound)
    {
      reactorWakeUp();
    }
  }
  catch (const std::exception& e)
  {
    ZUNO_LOG_ERROR << "Caught Exception while removing Websocket bindings: " << e.what() << '\n';
  }
}

bool WebsocketConnectionManager::unbindLocked(const Poco::Net::WebSocket& socket, std::string& rest)
{
  const auto it = m_messageQueues.find(socket);
  if (it == m_messageQueues.end())
  {
    return false;
  }
  // Only the first frame can be one whose start is out (the reactor takes it next).
  if (!it->second.frames.empty() && it->second.frames.front().rest)
  {
    rest = std::move(it->second.frames.front().payload);
  }
  m_messageQueues.erase(it);
  return true;
}

bool WebsocketConnectionManager::isRegistered(const WebSocketProxy& proxy) const
{
  if (!proxy.websocket())
  {
    return false;
  }
  qev::MutexLock lock(m_connectionDataMutex);
  return m_connectionData.count(proxy.websocket()->impl()) != 0;
}

bool WebsocketConnectionManager::isRegistered(const WebsocketData& record) const
{
  qev::MutexLock lock(m_connectionDataMutex);
  const auto it = m_connectionData.find(record.websocket->impl());
  return it != m_connectionData.end() && it->second.get() == &record;
}

void WebsocketConnectionManager::invokeCloseWebsocketConnection(const Poco::SharedPtr<WebsocketData>& record,
                                                                RemovalFlags flags)
{
  if (!record || !record->websocket)
  {
    ZUNO_LOG_WARNING << "Unable to invoke close for websocket based on invalid connection data" << '\n';
    return;
  }
  try
  {
    ZUNO_LOG_TRACE << "Send notification about closing of websocket to " << peerText(*record) << '\n';
    const WebSocketProxy proxy(record->proxy);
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
                   << peerText(*record) << '\n';
  }
}

void WebsocketConnectionManager::finishRemoval(const Poco::SharedPtr<WebsocketData>& record, RemovalFlags flags)
{
  ZUNO_LOG_TRACE << "WSCM: removeConnection(iter) - flags: " << static_cast<int>(flags) << '\n';
  if (!record || !record->websocket)
  {
    ZUNO_LOG_TRACE << "WSCM: removeConnection(iter): empty entry in WebsocketDataContainer" << '\n';
    return;
  }
  ZUNO_LOG_TRACE << "WSCM: removeConnection(iter): remove connection to " << peerText(*record) << '\n';
  invokeCloseWebsocketConnection(record, flags);
  // The reactor stops watching the socket, after the rest of a frame it is writing and the
  // CLOSE frame the flags ask for.
  removeAllBindings(record->proxy, closeStatus(flags));
}

bool WebsocketConnectionManager::removeConnection(const WebSocketProxy& proxy, RemovalFlags flags)
{
  const Poco::Net::WebSocket& socket = *proxy.websocket();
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
        ZUNO_LOG_DEBUG << "Could not find websocket connection info for " << proxy.peerAddress().toString()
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
    finishRemoval(entry.second, REMOVE_SHUTDOWN | REMOVE_UNBIND);
  }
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
        removals.emplace_back(record, REMOVE_SHUTDOWN | REMOVE_UNBIND);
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
        ZUNO_LOG_ERROR << "Close Websocket " << peerText(*record) << " because of timeout." << '\n';
        removals.emplace_back(record, REMOVE_SHUTDOWN | REMOVE_UNBIND | REMOVE_PONG_TIMEOUT);
        it = m_connectionData.erase(it);
        continue;
      }
      ++record->pongPending;
      record->lastAction = time;
      pings.push_back(record);
      ZUNO_LOG_TRACE << "Websocket PING sent to " << peerText(*record) << '\n';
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
    sendFrame(record->proxy, FLAGS_PING, std::string());
  }
  for (const auto& removal : removals)
  {
    finishRemoval(removal.first, removal.second);
  }
}

// ---- Sending --------------------------------------------------------------------------------

void WebsocketConnectionManager::sendMessage(const WebSocketProxy& proxy, const std::string& text)
{
  sendFrame(proxy, FLAGS_TEXT, text);
}

bool WebsocketConnectionManager::sendMessageIfRoom(const WebSocketProxy& proxy, const std::string& text)
{
  return sendFrame(proxy, FLAGS_TEXT, text, true);
}

bool WebsocketConnectionManager::hasRoomFor(const WebSocketProxy& proxy, std::size_t bytes)
{
  if (!proxy.websocket())
  {
    return true;
  }
  qev::MutexLock lock(m_messageQueueMutex);
  const auto found = m_messageQueues.find(*proxy.websocket());
  // A connection that is gone or being removed takes anything: it is dropped there.
  return found == m_messageQueues.end() || found->second.overflowed ||
         found->second.hasRoomFor(MessageFrame::cost(bytes), m_limits.maxQueuedBytes);
}

bool WebsocketConnectionManager::sendFrame(const WebSocketProxy& proxy, int flags, const std::string& payload,
                                           bool onlyIfRoom)
{
  try
  {
    const Poco::Net::WebSocket& socket = *proxy.websocket();
    ZUNO_LOG_TRACE << "Websocket SendMessage '" << proxy.peerAddress().toString() << "'." << '\n';
    std::size_t overflow = 0;
    bool arm = false;
    {
      qev::MutexLock lock(m_messageQueueMutex);
      const auto found = m_messageQueues.find(socket);
      if (found == m_messageQueues.end())
      {
        lock.unlock();
        // The connection went (its peer closed, or it was removed) while the sender held its
        // proxy: an ordinary race.
        ZUNO_LOG_DEBUG << "Websocket " << proxy.peerAddress().toString() << " is gone. Frame dropped." << '\n';
        return true;
      }
      OutgoingQueue& queue = found->second;
      if (queue.overflowed)
      {
        return true;
      }
      const std::size_t cost = MessageFrame::cost(payload.size());
      if (onlyIfRoom && !queue.hasRoomFor(cost, m_limits.maxQueuedBytes))
      {
        return false;
      }
      if (queue.bytes + cost > m_limits.maxQueuedBytes)
      {
        overflow = queue.bytes + cost;
        queue.overflowed = true;
        // The rest of a frame whose start is out stays: the CLOSE frame of the removal follows
        // it, and the peer reads whole frames.
        const bool keepRest = !queue.frames.empty() && queue.frames.front().rest;
        queue.frames.erase(keepRest ? std::next(queue.frames.begin()) : queue.frames.begin(), queue.frames.end());
        queue.bytes = keepRest ? MessageFrame::cost(queue.frames.front().payload.size()) : 0;
        // The reactor removes the connection, in order after the messages it received before.
        m_commands.push_back(Command{Command::OVERFLOW, socket, nullptr, std::string(), 0});
      }
      else if (!queue.armed && queue.frames.empty())
      {
        // Nothing of this socket waits or is being written: the frame goes out at once, without
        // a turn of the reactor. The write does not wait, and the lock keeps removals and the
        // reactor's writes of this socket out meanwhile.
        logSending(*queue.record, flags, payload);
        std::string wire = WebsocketFrameCodec::encode(flags, payload.data(), payload.size());
        const std::size_t sent = sendAtOnce(socket.impl()->sockfd(), wire);
        if (sent == wire.size())
        {
          queue.record->lastAction = now();
          return true;
        }
        if (sent > 0)
        {
          // The rest waits for the reactor as the first frame, before anything queued later.
          wire.erase(0, sent);
          queue.bytes += MessageFrame::cost(wire.size());
          queue.frames.push_back(MessageFrame{std::move(wire), flags, true});
        }
        else
        {
          // Full or failed: the reactor writes it when the socket takes it, or meets the failure.
          queue.bytes += cost;
          queue.frames.push_back(MessageFrame{payload, flags});
        }
        arm = true;
      }
      else
      {
        queue.frames.push_back(MessageFrame{payload, flags});
        queue.bytes += cost;
        arm = !queue.armed;
      }
      if (arm)
      {
        m_commands.push_back(Command{Command::ARM, socket, nullptr, std::string(), 0});
        queue.armed = true;
      }
    }
    if (overflow != 0)
    {
      ZUNO_LOG_WARNING << "Send queue of websocket " << proxy.peerAddress().toString() << " overflowed (" << overflow
                       << " bytes). Removing connection." << '\n';
    }
    if (arm || overflow != 0)
    {
      reactorWakeUp();
    }
  }
  catch (const Poco::Exception& e)
  {
    ZUNO_LOG_ERROR << "Caught Exception '" << e.displayText() << "' while sending message" << '\n';
  }
  catch (const std::exception& e)
  {
    ZUNO_LOG_ERROR << "Caught Exception '" << e.what() << "' while sending message" << '\n';
  }
  return true;
}

std::size_t WebsocketConnectionManager::sendAtOnce(int descriptor, const std::string& wire)
{
  std::size_t sent = 0;
  while (sent < wire.size())
  {
    const ssize_t n = ::send(descriptor, wire.data() + sent, wire.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0)
    {
      sent += static_cast<std::size_t>(n);
    }
    else if (n < 0 && errno == EINTR)
    {
      continue;
    }
    else
    {
      break;
    }
  }
  return sent;
}

void WebsocketConnectionManager::logSending(const WebsocketData& record, int flags, const std::string& payload)
{
  if (flags == FLAGS_TEXT)
  {
    ZUNO_LOG_TRACE << "Websocket sending to " << peerText(record) << ": " << Header::loggableJsonText(payload)
                   << '\n';
  }
  else if (flags == FLAGS_PING || flags == FLAGS_PONG)
  {
    ZUNO_LOG_TRACE << "Websocket sending Ping/Pong frame to " << peerText(record) << '\n';
  }
}

// ---- The reactor ----------------------------------------------------------------------------

void WebsocketConnectionManager::runReactor()
{
  DebugUtils::setThreadName("WSCMSockRct", "WebsocketConnectionManager SocketReactor");
  const int wakeUpFd = static_cast<PipeSocketImpl*>(m_wakeUpSocket.impl())->readDescriptor();
  std::vector<pollfd> polled;
  std::vector<Channel*> watched;
  std::vector<WebsocketInboundQueue::Offer> offers;
  std::vector<Channel*> offered;
  for (;;)
  {
    // Read before the commands: the removals asked for before the stop are carried out, and
    // their connections linger, before the reactor ends.
    const bool stopping = m_stopping;
    processCommands();
    // The channels first: those they remove may linger, and their deadlines count too.
    const std::int64_t turn = now();
    const int channelsDue = superviseChannels(turn);
    const int timeoutMs = sooner(channelsDue, superviseLingering(turn));
    if (stopping && m_lingering.empty())
    {
      break;
    }
    polled.assign(1, pollfd{wakeUpFd, POLLIN, 0});
    watched.assign(1, nullptr);
    const bool findFinisher = m_inbound.wantsFinisher();
    for (auto it = m_channels.begin(); it != m_channels.end();)
    {
      Channel& channel = it->second;
      if (channel.ended)
      {
        // Its socket is closed already (its descriptor may be another's by now).
        it = m_channels.erase(it);
        continue;
      }
      ++it;
      // Every connection is watched for its peer's end (a paused one too: its hang-up frees
      // what it holds at once, rather than when the budget would read it again).
      short events = POLLRDHUP;
      // A paused connection that would finish its message is watched for its peer's bytes; so
      // is one with a message under way until bytes of its peer are known to wait (once: they
      // wait unread then, and the poll would report them again at every turn), so that the time
      // they wait is not its peer's.
      if (readsNow(channel) ||
          (findFinisher && channel.codec.inProgress() && m_inbound.mayFinish(channel.record.get())) ||
          (channel.partialSince != 0 && channel.unreadSince == 0))
      {
        events |= POLLIN;
      }
      if (channel.outOffset < channel.out.size())
      {
        events |= POLLOUT;
      }
      polled.push_back(pollfd{channel.fd, events, 0});
      watched.push_back(&channel);
    }
    const std::size_t lingeringFrom = polled.size();
    for (const Lingering& lingering : m_lingering)
    {
      polled.push_back(pollfd{lingering.fd, POLLIN | POLLRDHUP, 0});
    }
    if (::poll(polled.data(), polled.size(), timeoutMs) < 0)
    {
      if (errno != EINTR)
      {
        ZUNO_LOG_ERROR << "WSCM: poll failed: " << std::strerror(errno) << '\n';
      }
      continue;
    }
    // The reactor knows from now that the bytes the poll reports wait for it.
    const std::int64_t polledAt = now();
    if (polled[0].revents != 0)
    {
      char byte = 0;
      m_wakeUpSocket.receiveBytes(&byte, 1, 0);
      // Cleared after the byte is gone: a wake-up asked for meanwhile finds the reactor awake.
      m_wakeUpPending = false;
    }
    // Before the channels, whose removals may add lingering connections (behind these).
    for (std::size_t i = lingeringFrom; i < polled.size(); ++i)
    {
      Lingering& lingering = m_lingering[i - lingeringFrom];
      if (polled[i].revents != 0 && !dropReceived(lingering.fd, lingering.dropped))
      {
        ::close(lingering.fd);
        lingering.fd = -1;
      }
    }
    forgetClosedLingering();
    offers.clear();
    offered.clear();
    for (std::size_t i = 1; i < lingeringFrom; ++i)
    {
      Channel& channel = *watched[i];
      const short events = polled[i].revents;
      if (events == 0 || channel.ended)
      {
        continue;
      }
      if ((events & POLLIN) != 0 && channel.partialSince != 0 && channel.unreadSince == 0)
      {
        channel.unreadSince = polledAt;
      }
      if ((events & POLLOUT) != 0)
      {
        writeChannel(channel);
      }
      if ((events & (POLLIN | POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) == 0 || channel.ended)
      {
        continue;
      }
      if (!channel.readPaused)
      {
        readChannel(channel);
      }
      else if ((events & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0)
      {
        // Its peer is gone: what it sent and the budget kept unread would reach nobody (the
        // messages of a removed connection are not handed on).
        peerGone(channel, events);
      }
      else
      {
        offers.push_back({channel.record.get(), channel.codec.bytesToFrameEnd()});
        offered.push_back(&channel);
      }
    }
    if (!offers.empty())
    {
      // All the paused connections whose peers are sending, in one offer: the budget lets in
      // the one nearest the end of its frame.
      m_inbound.offerFinishers(offers);
      for (Channel* channel : offered)
      {
        if (!channel->ended && readsNow(*channel))
        {
          readChannel(*channel);
        }
      }
    }
  }
}

void WebsocketConnectionManager::processCommands()
{
  for (;;)
  {
    std::vector<Command> commands;
    {
      qev::MutexLock lock(m_messageQueueMutex);
      commands.swap(m_commands);
    }
    if (commands.empty())
    {
      return;
    }
    for (Command& command : commands)
    {
      const Poco::Net::SocketImpl* key = command.socket.impl();
      const auto found = m_channels.find(key);
      switch (command.kind)
      {
        case Command::BIND:
        {
          if (found != m_channels.end() || !command.record)
          {
            break;
          }
          Channel& channel = m_channels.emplace(key, Channel(command.record, m_limits.maxMessageBytes)).first->second;
          ZUNO_LOG_TRACE << "Event handler registered." << '\n';
          if (!command.bytes.empty())
          {
            receive(channel, command.bytes.data(), command.bytes.size());
            channel.partialSince = channel.codec.inProgress() ? now() : 0;
          }
          break;
        }
        case Command::OVERFLOW:
          if (found != m_channels.end() && !found->second.ended)
          {
            removeOnReactor(found->second, REMOVE_UNBIND | REMOVE_QUEUE_OVERFLOW);
          }
          break;
        case Command::ARM:
          if (found != m_channels.end() && !found->second.ended)
          {
            writeChannel(found->second);
          }
          break;
        case Command::END:
          if (found != m_channels.end())
          {
            ZUNO_LOG_TRACE << "Event handler unregistered." << '\n';
            endChannel(found->second, command.closeStatus, command.bytes, nullptr);
          }
          break;
      }
    }
  }
}

int WebsocketConnectionManager::superviseChannels(std::int64_t time)
{
  int timeoutMs = -1;
  const auto earliest = [&timeoutMs, time](std::int64_t deadline) {
    timeoutMs = sooner(timeoutMs, millisecondsUntil(deadline, time));
  };
  const std::int64_t readTimeout = static_cast<std::int64_t>(m_limits.readTimeoutMs) * 1000;
  const std::int64_t writeTimeout = static_cast<std::int64_t>(m_limits.writeTimeoutMs) * 1000;
  for (auto& entry : m_channels)
  {
    Channel& channel = entry.second;
    if (channel.ended)
    {
      continue;
    }
    if (channel.writeWaitingSince != 0 && time - channel.writeWaitingSince >= writeTimeout)
    {
      // The socket tells the reactor it can take more only once a good part of what it holds is
      // gone (a third of its buffer, which the kernel may have grown to megabytes): a peer that
      // reads slowly takes bytes long before that. What the socket still owes it shows that.
      const std::size_t owed = bytesOwed(channel.fd);
      if (owed < channel.owedAtWait)
      {
        channel.writeWaitingSince = time;
        channel.owedAtWait = owed;
      }
    }
    if (channel.writeWaitingSince != 0)
    {
      if (time - channel.writeWaitingSince >= writeTimeout)
      {
        ZUNO_LOG_WARNING << "Websocket " << peerText(*channel.record) << " took no byte for "
                         << m_limits.writeTimeoutMs << " ms. Removing connection." << '\n';
        removeOnReactor(channel, REMOVE_UNBIND | REMOVE_SEND_TIMEOUT);
        if (channel.ended)
        {
          continue;
        }
      }
      else
      {
        earliest(channel.writeWaitingSince + writeTimeout);
      }
    }
    // While bytes of its peer wait unread, its clock stands: its deadline is set again once the
    // reactor has read them.
    if (channel.partialSince != 0 && channel.unreadSince == 0)
    {
      if (time - channel.partialSince < readTimeout)
      {
        earliest(channel.partialSince + readTimeout);
      }
      else if (bytesWaiting(channel.fd))
      {
        // They came since the reactor last looked: they wait for it from now on, and they buy
        // their peer only that wait, not a new deadline.
        channel.unreadSince = time;
      }
      else
      {
        // Paused or not: a peer that sends nothing more is on its own clock.
        ZUNO_LOG_WARNING << "Websocket " << peerText(*channel.record) << " completed no message within "
                         << m_limits.readTimeoutMs << " ms. Removing connection." << '\n';
        removeOnReactor(channel, REMOVE_UNBIND | REMOVE_CYCLE_TIMEOUT);
      }
    }
  }
  return timeoutMs;
}

bool WebsocketConnectionManager::readsNow(Channel& channel)
{
  // A release by the worker after this answer wakes the reactor, which asks again.
  channel.readPaused = !m_inbound.mayRead(channel.record.get());
  return !channel.readPaused;
}

void WebsocketConnectionManager::readChannel(Channel& channel)
{
  if (channel.unreadSince != 0)
  {
    // Its peer's clock stood while its bytes waited for the reactor (the budget held them back,
    // or the turns of others came first); it runs on from where it stood.
    channel.partialSince += now() - channel.unreadSince;
    channel.unreadSince = 0;
  }
  std::size_t taken = 0;
  bool drained = false;
  bool completed = false;
  // Asked again after every chunk, so that one turn passes the budget by what one chunk adds to
  // each connection read: the chunk, or the growth of its message's buffer (which at least
  // doubles when full, so up to twice what it holds with the chunk, never beyond the message
  // limit). Past the budget only connections that hold a small share grow so, and the finisher,
  // which holds one message at most.
  while (taken < READ_PER_TURN && !channel.ended && (taken == 0 || readsNow(channel)))
  {
    const ssize_t n = ::recv(channel.fd, m_readBuffer.data(), m_readBuffer.size(), 0);
    if (n > 0)
    {
      taken += static_cast<std::size_t>(n);
      channel.record->lastAction = now();
      completed = receive(channel, m_readBuffer.data(), static_cast<std::size_t>(n)) || completed;
      continue;
    }
    if (n < 0 && errno == EINTR)
    {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
    {
      drained = true;
      break;
    }
    if (n == 0)
    {
      ZUNO_LOG_DEBUG << "Websocket connection closed (available = 0)." << '\n';
      removeOnReactor(channel, REMOVE_UNBIND | REMOVE_CYCLE_TIMEOUT);
      return;
    }
    if (peerWentAway(errno))
    {
      ZUNO_LOG_DEBUG << "Websocket " << peerText(*channel.record) << " went away (" << std::strerror(errno) << ")."
                     << '\n';
    }
    else
    {
      ZUNO_LOG_ERROR << "Some exception has been thrown while reading from websocket. Exception: "
                     << std::strerror(errno) << '\n';
    }
    removeOnReactor(channel, REMOVE_UNBIND);
    return;
  }
  if (!channel.codec.inProgress())
  {
    channel.partialSince = 0;
    return;
  }
  const std::int64_t end = now();
  const bool begun = channel.partialSince == 0 || completed;
  if (begun)
  {
    channel.partialSince = end;
  }
  if (!drained)
  {
    // Bytes of a peer that has sent more than this turn took (the turn's share, or the budget,
    // held them back) wait for the reactor, not the peer: its clock stands until they are read.
    // One whose reading paused with nothing left is on its own clock.
    if (bytesWaiting(channel.fd))
    {
      channel.unreadSince = end;
    }
  }
  else if (!begun)
  {
    // Waiting for its peer: let in to finish, it gives way to another.
    m_inbound.drained(channel.record.get());
  }
}

void WebsocketConnectionManager::peerGone(Channel& channel, short events)
{
  int error = 0;
  socklen_t length = sizeof error;
  if ((events & POLLERR) != 0 && ::getsockopt(channel.fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0)
  {
    ZUNO_LOG_DEBUG << "Websocket " << peerText(*channel.record) << " went away (" << std::strerror(error) << ")."
                   << '\n';
    removeOnReactor(channel, REMOVE_UNBIND);
    return;
  }
  ZUNO_LOG_DEBUG << "Websocket connection closed (available = 0)." << '\n';
  removeOnReactor(channel, REMOVE_UNBIND | REMOVE_CYCLE_TIMEOUT);
}

bool WebsocketConnectionManager::receive(Channel& channel, const char* bytes, std::size_t size)
{
  // Local, not kept: a chunk of tiny frames makes many items, and the reactor keeps nothing a
  // peer made it hold once the chunk is handled.
  std::vector<WebsocketFrameCodec::Item> items;
  channel.codec.read(bytes, size, items);
  std::vector<WebsocketInboundQueue::Message> messages;
  RemovalFlags removal = 0;
  for (auto item = items.begin(); item != items.end() && removal == 0; ++item)
  {
    switch (item->kind)
    {
      case WebsocketFrameCodec::MESSAGE:
      {
        // What the message costs is what it holds allocated, its bookkeeping with its text: a
        // flood of empty messages is bounded like one of large ones.
        const std::size_t held = messageBytes() + WebsocketInboundQueue::heapBytes(item->payload);
        messages.push_back({new WebSocketDataReceivedNotification(channel.record, item->payload, item->flags), held});
        break;
      }
      case WebsocketFrameCodec::PING:
        ZUNO_LOG_TRACE << "WebSocket PING was received from " << peerText(*channel.record)
                       << " with data: " << item->payload << '\n';
        sendFrame(channel.record->proxy, FLAGS_PONG, item->payload);
        break;
      case WebsocketFrameCodec::PONG:
        ZUNO_LOG_TRACE << "WebSocket PONG received from " << peerText(*channel.record)
                       << " with data : " << item->payload << '\n';
        channel.record->pongPending = 0;
        break;
      case WebsocketFrameCodec::CLOSE:
        ZUNO_LOG_TRACE << "Websocket connection closed by peer gracefully." << '\n';
        removal = REMOVE_SHUTDOWN | REMOVE_UNBIND;
        break;
      case WebsocketFrameCodec::TOO_BIG:
        ZUNO_LOG_WARNING << "Websocket " << peerText(*channel.record) << " sent a message of more than "
                         << m_limits.maxMessageBytes << " bytes. Removing connection." << '\n';
        removal = REMOVE_UNBIND | REMOVE_MESSAGE_TOO_BIG;
        break;
      case WebsocketFrameCodec::PROTOCOL_ERROR:
        ZUNO_LOG_WARNING << "Websocket " << peerText(*channel.record)
                         << " sent a frame the protocol does not allow. Removing connection." << '\n';
        removal = REMOVE_UNBIND | REMOVE_PROTOCOL_ERROR;
        break;
    }
  }
  // The messages before an end reach the worker, and the close event after them; what a
  // removed connection held unfinished is never counted again.
  const bool completed = !messages.empty();
  m_inbound.received(channel.record.get(), messages, removal == 0 ? channel.codec.heldBytes() : 0);
  if (removal != 0)
  {
    removeOnReactor(channel, removal);
  }
  return completed;
}

void WebsocketConnectionManager::writeChannel(Channel& channel)
{
  for (std::size_t written = 0;;)
  {
    if (channel.outOffset == channel.out.size())
    {
      channel.out.clear();
      channel.outOffset = 0;
      channel.writeWaitingSince = 0;
      if (!takeFrame(channel))
      {
        return;
      }
    }
    if (written >= WRITE_PER_TURN)
    {
      return;  // out holds the next bytes: the socket's writability brings the reactor back
    }
    const ssize_t n = ::send(channel.fd, channel.out.data() + channel.outOffset,
                             std::min(channel.out.size() - channel.outOffset, WRITE_PER_TURN - written),
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0)
    {
      written += static_cast<std::size_t>(n);
      channel.outOffset += static_cast<std::size_t>(n);
      channel.writeWaitingSince = 0;
      if (channel.outOffset == channel.out.size())
      {
        channel.record->lastAction = now();
      }
      continue;
    }
    if (n < 0 && errno == EINTR)
    {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
    {
      if (channel.writeWaitingSince == 0)
      {
        channel.writeWaitingSince = now();
        channel.owedAtWait = bytesOwed(channel.fd);
      }
      return;
    }
    if (peerWentAway(errno))
    {
      ZUNO_LOG_DEBUG << "Websocket " << peerText(*channel.record) << " went away (" << std::strerror(errno)
                     << "). Removing connection." << '\n';
    }
    else
    {
      ZUNO_LOG_ERROR << "Exception has been thrown while writing to websocket. '" << std::strerror(errno) << "'"
                     << '\n';
      ZUNO_LOG_WARNING << "Error occured for a websocket connection. Removing connection '"
                       << peerText(*channel.record) << "'." << '\n';
    }
    removeOnReactor(channel, REMOVE_UNBIND);
    return;
  }
}

bool WebsocketConnectionManager::takeFrame(Channel& channel)
{
  const Poco::Net::WebSocket& socket = *channel.record->websocket;
  MessageFrame frame;
  {
    qev::MutexLock lock(m_messageQueueMutex);
    const auto it = m_messageQueues.find(socket);
    if (it == m_messageQueues.end())
    {
      return false;
    }
    OutgoingQueue& queue = it->second;
    if (queue.frames.empty())
    {
      // A frame queued from now on asks the reactor again.
      queue.armed = false;
      queue.writing = 0;
      return false;
    }
    frame = std::move(queue.frames.front());
    queue.frames.pop_front();
    queue.writing = MessageFrame::cost(frame.payload.size());
    queue.bytes -= queue.writing;
  }
  if (frame.rest)
  {
    channel.out = std::move(frame.payload);  // logged when its start went out
    return true;
  }
  logSending(*channel.record, frame.flags, frame.payload);
  channel.out = WebsocketFrameCodec::encode(frame.flags, frame.payload.data(), frame.payload.size());
  return true;
}

void WebsocketConnectionManager::removeOnReactor(Channel& channel, RemovalFlags flags)
{
  if (channel.ended)
  {
    return;
  }
  const Poco::SharedPtr<WebsocketData> record = channel.record;
  const Poco::Net::WebSocket& socket = *record->websocket;
  ZUNO_LOG_DEBUG << "Websocket closed by peer. Removing connection '" << peerText(*channel.record) << "'." << '\n';
  bool registered = false;
  {
    qev::MutexLock lock(m_connectionDataMutex);
    const auto it = m_connectionData.find(socket.impl());
    if (it != m_connectionData.end() && it->second.get() == record.get())
    {
      m_connectionData.erase(it);
      registered = true;
    }
  }
  std::string rest;
  {
    qev::MutexLock lock(m_messageQueueMutex);
    unbindLocked(socket, rest);
  }
  // The close event goes after the messages of this connection that wait at the worker.
  endChannel(channel, closeStatus(flags), rest,
             registered ? Poco::AutoPtr<Poco::Notification>(new WebsocketEventNotification(
                            WebsocketEventNotification::CLOSED, record->websocket, flags, record))
                        : Poco::AutoPtr<Poco::Notification>());
}

void WebsocketConnectionManager::endChannel(Channel& channel, std::uint16_t closeStatus, const std::string& rest,
                                            const Poco::AutoPtr<Poco::Notification>& last)
{
  if (channel.ended)
  {
    return;  // its account is closed already
  }
  // Its unfinished message will never be completed: it leaves the budget, for good, and its
  // memory goes now, before the worker meets the close event (and may give the heap back).
  channel.codec.discard();
  m_inbound.close(channel.record.get(), last);
  ZUNO_LOG_DEBUG << "Websocket inbound budget holds " << m_inbound.heldBytes() << " bytes after "
                 << peerText(*channel.record) << " ended" << '\n';
  // What the peer is owed: the rest of the frame under way, then the CLOSE frame the removal
  // asks for. It goes as far as the socket takes it now; the kernel delivers it after the close,
  // and nothing of the connection is kept here.
  std::string owed = channel.out.substr(channel.outOffset);
  owed += rest;
  if (closeStatus != 0)
  {
    owed += WebsocketFrameCodec::encodeClose(closeStatus);
  }
  closeSocket(channel, sendAtOnce(channel.fd, owed) == owed.size());
}

void WebsocketConnectionManager::closeSocket(Channel& channel, bool orderly)
{
  if (orderly)
  {
    // The peer reads what it was owed, then the end of the stream. What it sent and was not
    // read goes first, and what it still sends is dropped while the connection lingers: a
    // socket closed with bytes unread resets the connection, and the reset would take what the
    // peer is owed with it.
    ::shutdown(channel.fd, SHUT_WR);
    std::size_t dropped = 0;
    if (dropReceived(channel.fd, dropped) && !startLingering(channel, dropped))
    {
      ZUNO_LOG_DEBUG << "Websocket " << peerText(*channel.record) << " closed at once: "
                     << m_limits.maxLingering << " connections linger" << '\n';
    }
  }
  else
  {
    // A frame the socket did not take whole: the connection is reset rather than ended in
    // order behind the cut, and the kernel keeps nothing of it.
    const linger reset{1, 0};
    ::setsockopt(channel.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  channel.ended = true;
  channel.out.clear();
  channel.outOffset = 0;
  try
  {
    // At once, whoever else still holds the socket object (a sender's proxy): the client's
    // admission record goes with it.
    channel.record->websocket->impl()->close();
  }
  catch (const std::exception& e)
  {
    ZUNO_LOG_WARNING << "Caught Exception while closing socket connection: " << e.what() << '\n';
  }
}

bool WebsocketConnectionManager::dropReceived(int descriptor, std::size_t& dropped)
{
  for (std::size_t taken = 0; taken < READ_PER_TURN;)
  {
    if (dropped >= m_limits.lingerBytes)
    {
      return false;
    }
    const ssize_t n = ::recv(descriptor, m_readBuffer.data(), std::min(m_readBuffer.size(), m_limits.lingerBytes - dropped),
                             MSG_DONTWAIT);
    if (n > 0)
    {
      taken += static_cast<std::size_t>(n);
      dropped += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR)
    {
      continue;
    }
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;  // more may wait: the next turn reads on
}

bool WebsocketConnectionManager::startLingering(const Channel& channel, std::size_t dropped)
{
  if (m_lingering.size() >= m_limits.maxLingering)
  {
    return false;
  }
  // A descriptor of its own: the socket object closes its own (and the admission record goes
  // with it) as for any removed connection, while the connection stays open through this one.
  const int descriptor = ::fcntl(channel.fd, F_DUPFD_CLOEXEC, 0);
  if (descriptor < 0)
  {
    return false;
  }
  m_lingering.push_back(
    Lingering{descriptor, now() + static_cast<std::int64_t>(m_limits.lingerMs) * 1000, dropped});
  return true;
}

int WebsocketConnectionManager::superviseLingering(std::int64_t time)
{
  int timeoutMs = -1;
  for (Lingering& lingering : m_lingering)
  {
    if (lingering.deadline <= time)
    {
      ::close(lingering.fd);
      lingering.fd = -1;
    }
    else
    {
      timeoutMs = sooner(timeoutMs, millisecondsUntil(lingering.deadline, time));
    }
  }
  forgetClosedLingering();
  return timeoutMs;
}

void WebsocketConnectionManager::forgetClosedLingering()
{
  m_lingering.erase(std::remove_if(m_lingering.begin(), m_lingering.end(),
                                   [](const Lingering& lingering) { return lingering.fd < 0; }),
                    m_lingering.end());
}

void WebsocketConnectionManager::closeLingering()
{
  for (const Lingering& lingering : m_lingering)
  {
    ::close(lingering.fd);
  }
  m_lingering.clear();
}

// ---- Worker -----------------------------------------------------------------------------------

void WebsocketConnectionManager::addDataSplitter(const Poco::SharedPtr<WebsocketDataObjectSplitter>& splitter)
{
  qev::MutexLock lock(m_splitterMutex);
  auto splitters = m_splitters ? std::make_shared<Splitters>(*m_splitters) : std::make_shared<Splitters>();
  splitters->push_back(splitter);
  m_splitters = std::move(splitters);
}

void WebsocketConnectionManager::removeDataSplitter(const Poco::SharedPtr<WebsocketDataObjectSplitter>& splitter)
{
  qev::MutexLock lock(m_splitterMutex);
  if (!m_splitters)
  {
    return;
  }
  auto splitters = std::make_shared<Splitters>(*m_splitters);
  splitters->erase(std::remove(splitters->begin(), splitters->end(), splitter), splitters->end());
  m_splitters = std::move(splitters);
}

bool WebsocketConnectionManager::handOnMessage(WebsocketInboundQueue::Taken& taken)
{
  auto* data = dynamic_cast<WebSocketDataReceivedNotification*>(taken.item.get());
  if (data == nullptr)
  {
    return false;
  }
  ZUNO_LOG_TRACE << "Handle Websocket DataAvailable Event" << '\n';
  const WebsocketData& record = *data->websocketData;
  // A message of a connection removed meanwhile reaches nobody.
  if (!isRegistered(record))
  {
    return false;
  }
  const WebSocketProxy proxy(record.proxy);
  const WebsocketInboundQueue::Cursor cursor = taken.cursor;
  const bool begun = cursor.end != 0;
  if (cursor.consumer == 0 && !begun && !dataAvailableEvent.empty())
  {
    const WebsocketDataEventPayload payload{proxy, std::string(), data->text, data->flags};
    ZUNO_LOG_TRACE << "Websocket notify about new data: " << Header::loggableJsonText(data->text) << '\n';
    dataAvailableEvent.notify(this, payload);
  }
  std::shared_ptr<const Splitters> splitters;
  {
    qev::MutexLock lock(m_splitterMutex);
    splitters = m_splitters;
  }
  const std::string& text = data->text;
  using Piece = WebsocketDataObjectSplitter::Piece;
  if (!splitters || cursor.consumer >= splitters->size())
  {
    return false;
  }
  Poco::SharedPtr<WebsocketDataObjectSplitter> splitter = (*splitters)[cursor.consumer];
  // Found by the turn before (each piece is looked for once), or the text's first.
  const Piece piece = begun ? Piece{cursor.begin, cursor.end, cursor.next} : splitter->firstPiece(text);
  // The piece of the next turn: this splitter's next, or the next splitter's first.
  std::size_t nextConsumer = cursor.consumer;
  Piece nextPiece{0, 0, 0};
  bool more = splitter->nextPiece(text, piece.next, nextPiece);
  if (!more && nextConsumer + 1 < splitters->size())
  {
    ++nextConsumer;
    nextPiece = (*splitters)[nextConsumer]->firstPiece(text);
    more = true;
  }
  // A text of one request for the last splitter is handed on without a copy: nothing needs it
  // afterwards.
  const bool all = !more && piece.begin == 0 && piece.end == text.size();
  splitter->handOn(WebsocketDataEventPayload{
    proxy, std::string(), all ? std::move(data->text) : text.substr(piece.begin, piece.end - piece.begin),
    data->flags});
  if (!more)
  {
    return false;
  }
  // The turn that ends here handed on this piece; the next one will hand on the next.
  m_inbound.requeue(taken, WebsocketInboundQueue::Cursor{nextConsumer, nextPiece.begin, nextPiece.end, nextPiece.next},
                    messageBytes() + (piece.end - piece.begin), messageBytes() + (nextPiece.end - nextPiece.begin));
  return true;
}

WebsocketConnectionManager::WorkerThread::WorkerThread(WebsocketConnectionManager& manager,
                                                       WebsocketInboundQueue& queue)
  : m_manager(manager), m_queue(queue)
{
  ZUNO_LOG_DEBUG << "Create WorkerThread" << '\n';
}

void WebsocketConnectionManager::WorkerThread::run()
{
  DebugUtils::setThreadName("WSCMWorker", "WebsocketConnectionManager::WorkerThread::run");
  for (;;)
  {
    WebsocketInboundQueue::Taken taken;
    try
    {
      taken = m_queue.take();
    }
    catch (const std::exception& e)
    {
      ZUNO_LOG_FATAL << "Caught Exception '" << e.what() << "' while retrieving an event for WSCM WorkerThread" << '\n';
      throw;
    }
    bool requeued = false;
    bool shutdown = false;
    const auto* event = dynamic_cast<const WebsocketEventNotification*>(taken.item.get());
    try
    {
      switch (event != nullptr ? event->type : WebsocketEventNotification::NONE)
      {
        case WebsocketEventNotification::DATA_RECEIVED:
          try
          {
            requeued = m_manager.handOnMessage(taken);
          }
          catch (const std::exception& e)
          {
            // The text's remaining requests are not handed on.
            ZUNO_LOG_ERROR << "Caught Exception while sending DataAvailable notifications - " << e.what() << '\n';
          }
          break;
        case WebsocketEventNotification::CLOSED:
          ZUNO_LOG_TRACE << "Handle Websocket Removed Event" << '\n';
          m_manager.invokeCloseWebsocketConnection(event->websocketData, event->removalFlags);
          m_manager.updateConnectionSurveillanceTimer();
          break;
        case WebsocketEventNotification::SHUTDOWN:
          ZUNO_LOG_TRACE << "Handle WorkerThread Shutdown Event" << '\n';
          shutdown = true;
          break;
        default:
          break;
      }
    }
    catch (const std::exception& e)
    {
      ZUNO_LOG_CRITICAL << "Caught exception in WSCM WorkerThread: " << e.what() << '\n';
    }
    // Released however the item ended, so that the budget never keeps what was handled; a
    // message put back for its next turn is still held.
    if (!requeued && m_queue.release(taken))
    {
      m_manager.reactorWakeUp();
    }
    taken.item = nullptr;  // its text is freed before the trim
    if (m_queue.trimDue(TRIM_AFTER_BYTES) || Util::HeapTrim::requested())
    {
      m_queue.trimmed();
      Util::HeapTrim::trim();
    }
    if (shutdown)
    {
      return;
    }
  }
}

}  // namespace Net
}  // namespace Zuno
