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
#include <Poco/Net/WebSocket.h>
#include <Poco/Runnable.h>
#include <Poco/RunnableAdapter.h>
#include <Poco/SharedPtr.h>
#include <Poco/Thread.h>
#include <Poco/ThreadPool.h>
#include <Poco/Util/TimerTask.h>

#include "PipeSocket.h"
#include "ThreadSafety/Mutex.h"
#include "Websocket/IWebsocketDataEventDispatcher.h"
#include "Websocket/WebSocketProxy.h"
#include "Websocket/WebsocketDataObjectSplitter.h"
#include "Websocket/WebsocketFrameCodec.h"
#include "Websocket/WebsocketInboundQueue.h"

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
/// one reactor thread, hands received messages to the consumers (dataAvailableEvent) on one
/// worker thread, pings idle connections from a fixed-rate timer, and removes connections
/// that close, fail, stop answering or do not read what is sent to them, telling the consumers
/// (socketClosedEvent) with the reason.
///
/// The reactor never waits on one peer: every socket is non-blocking. It reads whatever bytes
/// have arrived into the connection's own frame codec, which joins fragments into messages of
/// at most maxMessageBytes (a longer one is refused with CLOSE 1009) and holds a partial frame
/// until the rest comes, for at most readTimeoutMs of the peer's own time. It writes when the
/// socket is writable, one frame at a time from the connection's bounded queue (an overflow
/// removes the connection with CLOSE 1008 and the reason "send queue overflow"; a peer that
/// takes no byte for writeTimeoutMs is removed with "send timeout"). What a sender can keep and
/// send later fills only half of that queue (sendMessageIfRoom), so that a burst of change
/// notifications paces itself to a peer that reads. A received CLOSE is
/// answered with CLOSE. A removed connection ends at once, whoever still holds its socket
/// object: what its socket takes now of the rest of the frame under way and of the CLOSE frame
/// the removal sends goes, and the socket object is closed, its client's admission record (the
/// address's connection slot) with it. When the socket took all of it, the end of the stream
/// follows, and the connection lingers: the reactor keeps a descriptor of it that reads and
/// drops whatever the peer still sends (the rest of a message refused for its size, say) until
/// the peer ends its side, for at most lingerMs and lingerBytes, and then closes it. A socket
/// closed while its peer still sends resets the connection, and a peer that writes its whole
/// message before it reads would meet that reset in its write and never read the CLOSE frame
/// waiting for it. A lingering connection holds no slot and no budget, the reactor never waits
/// on one, and at most maxLingering linger at a time; past them a connection is closed at once,
/// after what its peer had sent up to then was dropped. When the socket does not take all that
/// the peer is owed, the connection is reset instead, and the kernel keeps nothing: the peer
/// never reads a CLOSE frame inside a frame, and learns that the connection broke off inside
/// one. With no deadline running the reactor waits without a time-out. The manager's
/// destruction removes every connection while the reactor still runs, and the reactor ends
/// once none lingers.
///
/// What peers make it hold is bounded over all connections (WebsocketInboundQueue), a message
/// counted with what its bookkeeping holds (its notification and its queue slot), so that the
/// bound holds in memory for empty messages as for large ones: unfinished
/// and unhandled messages together beyond maxInboundBytes stop the reading of the connections
/// that hold more than a small share of it (but one whose peer is sending, which may complete
/// its message: the reactor watches the paused sockets for that while the budget asks for it),
/// until the worker has brought them below resumeInboundBytes; a connection whose messages
/// wait unhandled beyond maxMessageBytes is not read until the worker has caught up with it.
/// Nothing received is dropped: the bytes stay in the socket and TCP holds the peer back. A
/// paused socket is still watched for its peer's end: a peer that hangs up or fails is removed
/// at once, its bytes and socket freed (what it sent and was not read would reach nobody). A
/// paused peer's unfinished message keeps its deadline, in its peer's own time: its clock stands
/// only while bytes of the peer wait unread in its socket (from when the reactor could first
/// know of them, for which a paused socket is watched once, until it reads them), for the
/// reactor, not the peer, is slow then, and runs on from where it stood.
/// A connection's account in the budget is closed when the connection is removed, and nothing
/// is counted for it afterwards. The worker
/// serves the connections with messages waiting in turn, a turn measured in bytes, so that a
/// small request does not wait behind the large messages of others, and gives freed memory back
/// to the system after a large release. With a splitter added (addDataSplitter), a turn hands
/// on one request of a text, which the turn before found (each request is looked for once, as
/// the turn that hands on the one before it weighs the next), and the rest of the text waits
/// for its next turn, so that a text of many requests holds the others back by one request; no
/// copy of the text is made but the request handed on.
///
/// A frame for a connection with nothing waiting and nothing being written goes out at once on
/// the sender's thread, with one write that does not wait, so that a notification costs no turn
/// of the reactor; what the socket does not take then, and every frame that comes while others
/// wait, is written by the reactor, in order.
///
/// Threads: HTTP server threads register connections; the reactor thread reads every socket,
/// writes what waits in the queues, and removes the connections that fail, time out or
/// overflow their send queue; the worker thread raises dataAvailableEvent, hands the splitters
/// their requests, and raises socketClosedEvent for the connections the reactor removes (after the messages of theirs it
/// handed on before; a removed connection's messages that still wait reach nobody); the timer
/// thread runs the surveillance; any thread may send through a proxy (and
/// write the frame itself, see above) and shut a connection down (the close event is raised on
/// the thread that removes it). No consumer code runs on the reactor thread,
/// and delegates run with no lock of this object held. Locks, in the order they may nest:
/// m_surveillanceMutex (surveillance schedule), then m_connectionDataMutex (the connection
/// table and the pending upgrades), then m_messageQueueMutex (outgoing queues, one per bound
/// socket, the reactor's commands). The inbound queue has its own lock, taken under none of
/// these and calling nothing out; m_splitterMutex guards the list of splitters only, taken
/// under none. None is held across a socket read or a reactor write; a sender's write at once
/// happens under m_messageQueueMutex, which keeps the reactor's writes and the removals of that
/// socket out meanwhile and never waits on the peer. The
/// admission check of an ordinary client asks the client connection manager for the client
/// information of the registered connections under m_connectionDataMutex (that manager never
/// calls back). The reactor's own state (its channels, the lingering connections, the read
/// buffer) is touched only by the reactor thread, and by the destructor once that thread has
/// ended.
class WebsocketConnectionManager : public IWebsocketDataEventDispatcher
{
public:
  using RemovalFlags = std::uint16_t;

  /// Removal flags: which steps a removal takes and which reason the close event carries.
  enum RemovalFlag : RemovalFlags
  {
    REMOVE_SHUTDOWN = 1,           ///< send a CLOSE frame (1000); reason "normal shutdown"
    REMOVE_UNBIND = 2,             ///< stop watching the socket and drop the outgoing queue
    REMOVE_CYCLE_TIMEOUT = 8,      ///< reason "cycle timeout"
    REMOVE_PONG_TIMEOUT = 16,      ///< reason "PONG timeout"
    REMOVE_QUEUE_OVERFLOW = 32,    ///< send a CLOSE frame (1008); reason "send queue overflow"
    REMOVE_SEND_TIMEOUT = 64,      ///< reason "send timeout"
    REMOVE_MESSAGE_TOO_BIG = 128,  ///< send a CLOSE frame (1009); reason "message too big"
    REMOVE_PROTOCOL_ERROR = 256    ///< send a CLOSE frame (1002); reason "protocol error"
  };

  /// Most payload bytes of one received message, all its fragments together.
  static constexpr std::size_t MAX_MESSAGE_BYTES = 4u * 1024u * 1024u;
  /// Most bytes waiting in the outgoing queue of one connection, each frame counted with its
  /// record (MessageFrame::cost).
  static constexpr std::size_t MAX_QUEUED_BYTES = 4u * 1024u * 1024u;
  /// Received bytes held over all connections (unfinished messages and messages the worker has
  /// not handled) past which the reading pauses, and the mark below which it resumes.
  static constexpr std::size_t MAX_INBOUND_BYTES = 64u * 1024u * 1024u;
  static constexpr std::size_t RESUME_INBOUND_BYTES = 48u * 1024u * 1024u;
  /// What a connection's socket holds unsent at most (TCP_NOTSENT_LOWAT): a peer that reads
  /// slowly leaves what it has not read in the connection's queue, whose bound and room the
  /// senders see, and the queue drains as the peer reads, not in bursts of a third of a socket
  /// buffer that the kernel may have grown to megabytes.
  static constexpr std::size_t MAX_UNSENT_SOCKET_BYTES = 128u * 1024u;
  /// What a lingering connection reads and drops at most: the rest of a message four times the
  /// longest.
  static constexpr std::size_t LINGER_BYTES = 16u * 1024u * 1024u;
  /// Connections lingering at one time at most.
  static constexpr std::size_t MAX_LINGERING = 64u;

  /// What one peer may cost.
  struct Limits
  {
    std::size_t maxMessageBytes = MAX_MESSAGE_BYTES;
    std::size_t maxQueuedBytes = MAX_QUEUED_BYTES;
    std::size_t maxInboundBytes = MAX_INBOUND_BYTES;
    std::size_t resumeInboundBytes = RESUME_INBOUND_BYTES;
    /// An unfinished message (frame or fragments) completes within this of its peer's own time:
    /// from its first byte, less the time bytes of the peer waited unread in the engine (the
    /// reactor, not the peer, was the slow one then), whether or not the budget holds its
    /// reading back.
    long readTimeoutMs = 10000;
    /// Bytes waiting for a peer: it takes at least one of them within this (of those queued, or
    /// of those its socket holds).
    long writeTimeoutMs = 10000;
    /// What a connection's socket takes beyond what it has sent: the rest waits in its queue.
    std::size_t maxUnsentSocketBytes = MAX_UNSENT_SOCKET_BYTES;
    /// A connection ended in order lingers for at most this long, dropping at most lingerBytes
    /// of what its peer still sends, and at most maxLingering connections linger at a time.
    long lingerMs = 2000;
    std::size_t lingerBytes = LINGER_BYTES;
    std::size_t maxLingering = MAX_LINGERING;
  };

  /// One outgoing frame; flags is the frame's first header byte (FIN bit and opcode). With rest
  /// set, payload holds the wire bytes still to go of a frame whose start a sender wrote.
  struct MessageFrame
  {
    std::string payload;
    int flags;
    bool rest = false;

    /// What a queued frame of that payload holds, as a send queue counts it: the payload and
    /// the frame's own record, so that a flood of empty frames (the PONGs a peer that reads
    /// nothing asks for with PINGs) fills the bound as large ones do.
    static std::size_t cost(std::size_t payloadBytes) { return payloadBytes + sizeof(MessageFrame); }
  };

  /// The record of one registered connection, shared by the table, queued work and the reactor.
  struct WebsocketData
  {
    WebsocketData(const Poco::SharedPtr<Poco::Net::WebSocket>& socket, std::int64_t pingTimeoutMicroseconds,
                  WebsocketConnectionManager* manager);

    const Poco::SharedPtr<Poco::Net::WebSocket> websocket;
    /// The connection's handle with its addresses as they were at the registration: they stay
    /// readable after the peer went (the close event's proxy is a copy of it).
    const WebSocketProxy proxy;
    /// Monotonic time of the last activity in microseconds (reactor and timer threads).
    mutable std::atomic<std::int64_t> lastAction;
    /// PINGs sent since the peer last answered with a PONG (reactor and timer threads).
    mutable std::atomic<std::uint32_t> pongPending;
    /// Idle time after which the connection is pinged, microseconds.
    const std::int64_t pingTimeout;
  };

  class WorkerThread;

  WebsocketConnectionManager();
  explicit WebsocketConnectionManager(const Limits& limits);
  ~WebsocketConnectionManager() override;

  WebsocketConnectionManager(const WebsocketConnectionManager&) = delete;
  WebsocketConnectionManager& operator=(const WebsocketConnectionManager&) = delete;

  /// Raised once for every removed connection, with the reason.
  Poco::BasicEvent<const WebsocketEventPayload> socketClosedEvent;

  /// Registers an upgraded connection, pinged after pingTimeoutMs without incoming frames
  /// (0 or less: 60 s; below 50: 50). received: bytes the client sent after its upgrade request
  /// that were read before the registration. Poco::NullPointerException "Invalid Websocket Ptr"
  /// for an empty pointer, Poco::Net::ConnectionRefusedException for a socket registered
  /// already.
  WebSocketProxy addConnection(Poco::SharedPtr<Poco::Net::WebSocket>& connection, long pingTimeoutMs,
                               const std::string& received = std::string())
    QEV_EXCLUDES(m_connectionDataMutex, m_messageQueueMutex);

  /// Performs the server handshake of the upgrade request (Poco's; its exceptions propagate,
  /// nothing is answered then) and registers the connection like addConnection, with the bytes
  /// the client sent after its request.
  WebSocketProxy acceptConnection(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                                  long pingTimeoutMs) QEV_EXCLUDES(m_connectionDataMutex, m_messageQueueMutex);

  /// Upgrades and registers the request's connection unless the same client identity holds (or
  /// is just opening) a WebSocket on the same server port; false then, or without a client
  /// connection manager, and the caller answers the request. Handshake failures propagate.
  bool addLimitedConnection(const ClientConnectionInformation& client, Poco::Net::HTTPServerRequest& request,
                            Poco::Net::HTTPServerResponse& response)
    QEV_EXCLUDES(m_connectionDataMutex, m_messageQueueMutex);

  /// Removes the proxy's connection with a CLOSE frame; true when it was registered.
  bool shutdownConnection(const WebSocketProxy& proxy) QEV_EXCLUDES(m_connectionDataMutex, m_messageQueueMutex);

  /// Whether the proxy's connection is still registered. A removal takes the connection out of
  /// the table before it raises the close event, so a holder that finds its connection
  /// registered after it stored something for it will see that close event.
  bool isRegistered(const WebSocketProxy& proxy) const QEV_EXCLUDES(m_connectionDataMutex);

  /// What the peers make this object hold now: unfinished messages and messages the consumers
  /// have not handled yet.
  std::size_t heldInboundBytes() const { return m_inbound.heldBytes(); }

  /// Queues the text as one final text frame for the proxy's connection. Never throws.
  void sendMessage(const WebSocketProxy& proxy, const std::string& text) QEV_EXCLUDES(m_messageQueueMutex);
  /// sendMessage for what may wait at its sender (a change notification, which the sender keeps
  /// and sends again later): queues it only while the connection's queue is empty or stays
  /// within half its bound with it, else false and nothing queued. A burst of changes then
  /// waits at its senders until the peer has read, instead of overflowing a reading peer's
  /// queue; replies and other frames keep the other half. True for a connection that is gone
  /// or being removed (the text is dropped: nobody would read it).
  bool sendMessageIfRoom(const WebSocketProxy& proxy, const std::string& text) QEV_EXCLUDES(m_messageQueueMutex);
  /// Whether sendMessageIfRoom would queue a text of that many bytes now (the text counted as
  /// sendMessageIfRoom counts it, with its frame's record): a sender asks before it loads and
  /// renders again what found no room.
  bool hasRoomFor(const WebSocketProxy& proxy, std::size_t bytes) QEV_EXCLUDES(m_messageQueueMutex);

  /// Hands every received text, besides dataAvailableEvent, to the splitter piece by piece: one
  /// JSON message per turn of the worker, in turn with the other connections' messages. Several
  /// splitters take a text one after another, in the order they were added. Added and removed
  /// while a service starts or stops.
  void addDataSplitter(const Poco::SharedPtr<WebsocketDataObjectSplitter>& splitter)
    QEV_EXCLUDES(m_splitterMutex);
  /// The splitter gets no further piece; one being handed on when this returns may still reach
  /// it.
  void removeDataSplitter(const Poco::SharedPtr<WebsocketDataObjectSplitter>& splitter)
    QEV_EXCLUDES(m_splitterMutex);

private:
  struct OutgoingQueue
  {
    explicit OutgoingQueue(const Poco::SharedPtr<WebsocketData>& connection) : record(connection) {}

    Poco::SharedPtr<WebsocketData> record;
    std::deque<MessageFrame> frames;
    std::size_t bytes = 0;
    /// Set when the queue overflowed: later frames are dropped until the removal erases it.
    bool overflowed = false;
    /// The reactor has been asked to write (and not yet found the queue drained).
    bool armed = false;

    /// The bytes of the frame the reactor took last, while it may still be writing it; 0 once
    /// it found the queue drained.
    std::size_t writing = 0;

    /// Whether a frame of that cost (MessageFrame::cost) that may wait is queued: only within
    /// half the bound, the frame being written counted, or when nothing waits or is being
    /// written.
    bool hasRoomFor(std::size_t cost, std::size_t maxQueuedBytes) const
    {
      const std::size_t held = bytes + writing;
      return held == 0 || held + cost <= maxQueuedBytes / 2;
    }
  };

  using WebsocketDataContainer = std::map<const Poco::Net::SocketImpl*, Poco::SharedPtr<WebsocketData>>;
  using Identity = std::pair<std::string, std::uint16_t>;
  using Removal = std::pair<Poco::SharedPtr<WebsocketData>, RemovalFlags>;

  /// What other threads ask of the reactor, carried out in the order asked.
  struct Command
  {
    enum Kind
    {
      BIND,  ///< watch a newly registered connection (record, received bytes)
      ARM,       ///< frames wait in the connection's queue
      OVERFLOW,  ///< its queue overflowed: remove it
      END        ///< stop watching it, after the bytes and a CLOSE frame with closeStatus unless 0
    } kind;
    Poco::Net::WebSocket socket;
    /// BIND only.
    Poco::SharedPtr<WebsocketData> record;
    /// BIND: the bytes received with the upgrade request; END: the rest of a frame whose start
    /// a sender wrote, to go out before the CLOSE frame.
    std::string bytes;
    std::uint16_t closeStatus;
  };

  /// The reactor's state of one socket. out holds at most one frame (the rest of the frame
  /// being written), so that the queue bound holds.
  struct Channel
  {
    Channel(const Poco::SharedPtr<WebsocketData>& connection, std::size_t maxMessageBytes);

    Poco::SharedPtr<WebsocketData> record;
    int fd;
    WebsocketFrameCodec codec;
    /// When the unfinished message's clock began (monotonic microseconds), 0 when none is: the
    /// read of its first byte, moved on by every wait of its peer's bytes for the reactor, so
    /// that its peer's own time is the time since (up to unreadSince while bytes wait).
    std::int64_t partialSince = 0;
    /// Since when bytes of the peer of an unfinished message wait unread, as far as the reactor
    /// knows (a poll reported them, a turn left them, or a deadline found them), 0 when none are
    /// known: its clock stands until they are read. A paused socket is watched for its peer's
    /// bytes only until this is set.
    std::int64_t unreadSince = 0;
    /// Not read now (the inbound budget).
    bool readPaused = false;
    std::string out;
    std::size_t outOffset = 0;
    /// Since when out has waited for the socket without progress, 0 when it has not: since the
    /// socket last took bytes, or since the peer last took bytes of what the socket holds.
    std::int64_t writeWaitingSince = 0;
    /// What the socket still owed the peer then (SIOCOUTQ).
    std::size_t owedAtWait = 0;
    /// Removed, its socket closed: dropped at the end of the reactor's turn.
    bool ended = false;
  };

  /// addConnection; an ordinary client's upgrade passes its pending identity, which leaves the
  /// pending upgrades (and is reset) in the step that enters the connection into the table.
  WebSocketProxy registerConnection(Poco::SharedPtr<Poco::Net::WebSocket>& connection, long pingTimeoutMs,
                                    std::optional<Identity>* upgrade, const std::string& received)
    QEV_EXCLUDES(m_connectionDataMutex, m_messageQueueMutex);
  /// Performs the server handshake of the request (the bytes the client sent after it go to the
  /// reactor) and registers the connection like registerConnection.
  WebSocketProxy upgradeConnection(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                                   long pingTimeoutMs, std::optional<Identity>* upgrade)
    QEV_EXCLUDES(m_connectionDataMutex, m_messageQueueMutex);
  /// Sends one final frame (header byte flags) with the payload, at once or through the queue
  /// (see the class comment); onlyIfRoom: as sendMessageIfRoom, whose answer it returns (true
  /// otherwise). Never throws.
  bool sendFrame(const WebSocketProxy& proxy, int flags, const std::string& payload, bool onlyIfRoom = false)
    QEV_EXCLUDES(m_messageQueueMutex);
  /// Writes as much of the wire bytes as the socket takes now; the count written.
  static std::size_t sendAtOnce(int descriptor, const std::string& wire);
  /// The trace line of a frame going out.
  static void logSending(const WebsocketData& record, int flags, const std::string& payload);
  /// Takes the socket's queue out and drops its frames, but for the rest of a frame whose start
  /// is out, which goes to rest (to go before the CLOSE frame). False when the socket has no
  /// queue (it is not bound).
  bool unbindLocked(const Poco::Net::WebSocket& socket, std::string& rest) QEV_REQUIRES(m_messageQueueMutex);
  /// Removes the socket's connection: close event, then the steps the flags name. False when
  /// it is not registered.
  bool removeConnection(const WebSocketProxy& proxy, RemovalFlags flags)
    QEV_EXCLUDES(m_connectionDataMutex, m_messageQueueMutex);
  /// Whether the record is (still) the registered one of its socket.
  bool isRegistered(const WebsocketData& record) const QEV_EXCLUDES(m_connectionDataMutex);
  /// Whether a registered connection has the client identity on the server port; the scan
  /// stops at the first connection whose client is unknown.
  bool isIdentityConnected(const ClientConnectionManager& connections, const Poco::Net::HTTPServerRequest& request,
                           const Identity& identity) const QEV_REQUIRES(m_connectionDataMutex);
  /// Drops the socket's queue and asks the reactor to stop watching it (after a CLOSE frame
  /// with the status, unless it is 0).
  void removeAllBindings(const WebSocketProxy& proxy, std::uint16_t closeStatus)
    QEV_EXCLUDES(m_messageQueueMutex);
  void reactorWakeUp();
  void updateConnectionSurveillanceTimer() QEV_EXCLUDES(m_surveillanceMutex, m_connectionDataMutex);
  void clearConnections() QEV_EXCLUDES(m_connectionDataMutex, m_messageQueueMutex);
  /// The steps of a removal after the record left the table: close event, unbind, CLOSE frame.
  void finishRemoval(const Poco::SharedPtr<WebsocketData>& record, RemovalFlags flags)
    QEV_EXCLUDES(m_connectionDataMutex, m_messageQueueMutex);
  void invokeCloseWebsocketConnection(const Poco::SharedPtr<WebsocketData>& record, RemovalFlags flags);
  /// The worker's turn of a received message: at its first turn dataAvailableEvent with all of
  /// it, then its next piece to the splitter. True when a piece is left and the message went
  /// back to wait for its next turn (it is not released then).
  bool handOnMessage(WebsocketInboundQueue::Taken& taken) QEV_EXCLUDES(m_connectionDataMutex, m_splitterMutex);

  void onSurveillanceTimer(Poco::Util::TimerTask& task) QEV_EXCLUDES(m_connectionDataMutex, m_messageQueueMutex);

  // The reactor thread.
  void runReactor();
  void processCommands() QEV_EXCLUDES(m_messageQueueMutex);
  /// Removes the channels whose time ran out; the milliseconds until the next deadline, or -1.
  int superviseChannels(std::int64_t time) QEV_EXCLUDES(m_connectionDataMutex, m_messageQueueMutex);
  /// Whether the reactor reads the channel now (not while the inbound budget pauses it); keeps
  /// the channel's pause in step with the answer.
  bool readsNow(Channel& channel);
  void readChannel(Channel& channel) QEV_EXCLUDES(m_connectionDataMutex, m_messageQueueMutex);
  /// A paused channel whose peer hung up or failed (the poll events tell): removed at once, as
  /// its end would be read, without reading what it sent.
  void peerGone(Channel& channel, short events) QEV_EXCLUDES(m_connectionDataMutex, m_messageQueueMutex);
  /// The one way bytes of a peer come in: the codec reads them, the messages they complete go
  /// to the worker, control frames are answered, and the budget learns what stays unfinished,
  /// unless the bytes ended the connection (its account is closed then). Whether they completed
  /// a message.
  bool receive(Channel& channel, const char* bytes, std::size_t size)
    QEV_EXCLUDES(m_connectionDataMutex, m_messageQueueMutex);
  void writeChannel(Channel& channel) QEV_EXCLUDES(m_connectionDataMutex, m_messageQueueMutex);
  /// Moves the next queued frame into out; false (and the queue disarmed) when none waits.
  bool takeFrame(Channel& channel) QEV_EXCLUDES(m_messageQueueMutex);
  /// A removal the reactor decides: the record leaves the table, the channel ends (after a
  /// CLOSE frame when the flags ask for one), and the worker raises the close event. Nothing
  /// for a channel that ends already.
  void removeOnReactor(Channel& channel, RemovalFlags flags) QEV_EXCLUDES(m_connectionDataMutex, m_messageQueueMutex);
  /// Closes the channel's account in the budget with last (its close event, or null) and ends
  /// it at once: what the socket takes now of the rest of the frame under way (out, or rest:
  /// bytes of a frame whose start a sender wrote) and a CLOSE frame with the status unless it
  /// is 0, then the socket is closed. Nothing for a channel that ends already.
  void endChannel(Channel& channel, std::uint16_t closeStatus, const std::string& rest,
                  const Poco::AutoPtr<Poco::Notification>& last) QEV_EXCLUDES(m_connectionDataMutex, m_messageQueueMutex);
  /// Closes the channel's socket (and with it the client's admission record): orderly (the end
  /// of the stream after what it took, and the connection lingers) when it took all the peer
  /// was owed, else with a reset.
  void closeSocket(Channel& channel, bool orderly);
  /// Reads and drops what the peer of a connection ended in order has sent, at most a turn's
  /// share now and lingerBytes in all (counted in dropped); whether the peer may still send
  /// (not when it ended its side or failed, or the bound was reached).
  bool dropReceived(int descriptor, std::size_t& dropped);
  /// Keeps a descriptor of the channel's socket lingering; false when maxLingering linger
  /// already (or no descriptor is left), and the socket closes at once.
  bool startLingering(const Channel& channel, std::size_t dropped);
  /// Closes the lingering connections whose time ran out; the milliseconds until the next
  /// deadline, or -1.
  int superviseLingering(std::int64_t time);
  /// Forgets the lingering connections closed (fd -1).
  void forgetClosedLingering();
  /// Closes every lingering connection at once and forgets it.
  void closeLingering();

  const Limits m_limits;
  mutable qev::Mutex m_connectionDataMutex;
  WebsocketDataContainer m_connectionData QEV_GUARDED_BY(m_connectionDataMutex);
  /// Identities of ordinary clients whose upgrade is being performed outside the lock.
  std::multiset<Identity> m_pendingUpgrades QEV_GUARDED_BY(m_connectionDataMutex);
  qev::Mutex m_messageQueueMutex;
  /// One queue per socket the reactor watches (or is asked to); a frame for any other socket is
  /// dropped.
  std::map<Poco::Net::WebSocket, OutgoingQueue> m_messageQueues QEV_GUARDED_BY(m_messageQueueMutex);
  std::vector<Command> m_commands QEV_GUARDED_BY(m_messageQueueMutex);
  PipeSocket m_wakeUpSocket;
  /// A wake-up byte is in the pipe (or on its way): at most one at a time.
  std::atomic<bool> m_wakeUpPending{false};
  std::atomic<bool> m_stopping{false};
  /// A connection ended in order whose peer may still send: its own descriptor of the socket,
  /// read and dropped until then, and its deadline.
  struct Lingering
  {
    int fd;
    std::int64_t deadline;
    std::size_t dropped;
  };

  /// Reactor thread only (see the class comment).
  std::map<const Poco::Net::SocketImpl*, Channel> m_channels;
  std::vector<Lingering> m_lingering;
  std::vector<char> m_readBuffer;
  Poco::RunnableAdapter<WebsocketConnectionManager> m_reactorRunnable;
  Poco::Thread m_reactorThread;
  /// Received messages and the close events of removed connections, for the worker; the
  /// budget of what the peers make this object hold.
  WebsocketInboundQueue m_inbound;
  qev::Mutex m_surveillanceMutex;
  std::unique_ptr<Poco::Util::TimerFixed> m_surveillanceTimer QEV_GUARDED_BY(m_surveillanceMutex);
  Poco::AutoPtr<Poco::Util::TimerTask> m_surveillanceTask QEV_GUARDED_BY(m_surveillanceMutex);
  std::int64_t m_timeoutBeforePing QEV_GUARDED_BY(m_surveillanceMutex) = 0;
  using Splitters = std::vector<Poco::SharedPtr<WebsocketDataObjectSplitter>>;
  /// Taken by the worker for a turn, changed by the service's thread; held for nothing else.
  qev::Mutex m_splitterMutex;
  /// Replaced, never changed, so that a turn uses the list it took without the lock.
  std::shared_ptr<const Splitters> m_splitters QEV_GUARDED_BY(m_splitterMutex);
  std::vector<std::unique_ptr<WorkerThread>> m_workerThreads;
  Poco::ThreadPool m_workerPool;
};

/// Hands received messages to the consumers, one at a time: the messages of one connection in
/// the order the reactor read them, the connections in turn, a text a request at a time when a
/// splitter is given. Raises the close events of the connections the reactor removed, and
/// gives freed memory back to the system after a large release or when another part asked for
/// it (Util::HeapTrim), between two items and with no lock held.
class WebsocketConnectionManager::WorkerThread : public Poco::Runnable
{
public:
  WorkerThread(WebsocketConnectionManager& manager, WebsocketInboundQueue& queue);

  void run() override;

private:
  WebsocketConnectionManager& m_manager;
  WebsocketInboundQueue& m_queue;
};

}  // namespace Net
}  // namespace Zuno
