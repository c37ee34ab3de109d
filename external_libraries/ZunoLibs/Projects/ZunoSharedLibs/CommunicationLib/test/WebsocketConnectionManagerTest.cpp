#include "Websocket/WebsocketConnectionManager.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <Poco/Net/NetException.h>
#include <gtest/gtest.h>

// Where the heap is glibc's, it is measured as glibc counts it; AddressSanitizer's counts the
// bytes asked for (less than glibc gives); ThreadSanitizer's rounds to size classes of its own,
// which the charge does not model.
#if defined(__SANITIZE_ADDRESS__)
#define QEV_HEAP_COUNTED_BY_SANITIZER 1
#elif defined(__SANITIZE_THREAD__)
#define QEV_HEAP_NOT_GLIBC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEV_HEAP_COUNTED_BY_SANITIZER 1
#elif __has_feature(thread_sanitizer)
#define QEV_HEAP_NOT_GLIBC 1
#endif
#endif
#ifdef QEV_HEAP_COUNTED_BY_SANITIZER
// The sanitizer's runtime count of the bytes given out (sanitizer/allocator_interface.h).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "ApplicationServices/ApplicationServices.h"
#include "Logging/testing/LogRecorder.h"
#include "CommunicationLib/testing/WebsocketTestKit.h"

namespace Zuno {
namespace Net {
namespace {

using Poco::Net::WebSocket;
using testing::ClosedConnection;
using testing::connectClient;
using testing::Frame;
using testing::proxyOf;
using testing::receiveFrame;
using testing::ReceivedData;
using testing::WebsocketTestServer;

const int FIN_TEXT = WebSocket::FRAME_FLAG_FIN | WebSocket::FRAME_OP_TEXT;
const int FIN_PING = WebSocket::FRAME_FLAG_FIN | WebSocket::FRAME_OP_PING;
const int FIN_PONG = WebSocket::FRAME_FLAG_FIN | WebSocket::FRAME_OP_PONG;
const int FIN_CLOSE = WebSocket::FRAME_FLAG_FIN | WebSocket::FRAME_OP_CLOSE;

std::uint16_t localPort(const Poco::Net::Socket& socket)
{
  return socket.address().port();
}

/// Holds the consumers of received messages (after the test server's recorder has seen each) for
/// as long as the test holds the gate.
struct ConsumerGate
{
  explicit ConsumerGate(WebsocketConnectionManager& manager) : manager(manager), closed(gate, std::defer_lock)
  {
    // Registered before the gate closes: the event's locks are never taken while it is held.
    manager.dataAvailableEvent += Poco::delegate(this, &ConsumerGate::onData);
    closed.lock();
  }
  ~ConsumerGate()
  {
    if (closed.owns_lock())
    {
      closed.unlock();
    }
    manager.dataAvailableEvent -= Poco::delegate(this, &ConsumerGate::onData);
  }
  void onData(const void*, const WebsocketDataEventPayload&)
  {
    {
      std::lock_guard<std::mutex> lock(arrivalMutex);
      ++arrivals;
    }
    arrived.notify_all();
    std::lock_guard<std::mutex> pass(gate);
  }

  /// Waits until the worker has brought a message to the gate.
  void waitForAMessageAtTheGate()
  {
    std::unique_lock<std::mutex> lock(arrivalMutex);
    arrived.wait(lock, [this] { return arrivals > 0; });
  }

  WebsocketConnectionManager& manager;
  std::mutex gate;
  std::unique_lock<std::mutex> closed;
  std::mutex arrivalMutex;
  std::condition_variable arrived;
  int arrivals = 0;
};

/// Sends the texts and waits until the reactor has queued them for the worker. It answers a PING
/// as it reads it, before the messages read with it are queued, so a second PING is sent once
/// the first is answered: that one is read after the read of the texts was handled whole.
void sendAndWaitUntilRead(WebSocket& client, const std::vector<std::string>& texts)
{
  for (const std::string& text : texts)
  {
    client.sendFrame(text.data(), static_cast<int>(text.size()));
  }
  for (int ping = 0; ping < 2; ++ping)
  {
    client.sendFrame("r", 1, WebSocket::FRAME_FLAG_FIN | WebSocket::FRAME_OP_PING);
    // Echoes of messages handled meanwhile may come first.
    while (receiveFrame(client).flags != (WebSocket::FRAME_FLAG_FIN | WebSocket::FRAME_OP_PONG))
    {
    }
  }
}

/// The texts the server received, in the order its consumers got them, cut to their first bytes.
std::vector<std::string> receivedTexts(WebsocketTestServer& server, std::size_t shown)
{
  std::vector<std::string> texts;
  for (const ReceivedData& data : server.received.items())
  {
    texts.push_back(data.data.substr(0, shown));
  }
  return texts;
}

/// The bytes the heap gives out now, over all threads (the sanitizer's count where one runs).
std::size_t heapInUse()
{
#ifdef QEV_HEAP_COUNTED_BY_SANITIZER
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// Each test case leaves the process-wide service locator empty, as it found it. What a real
// client sees end to end (PING and PONG, CLOSE, PONG time-out, a peer that does not read, idle
// CPU) is tested with python3-websockets in websocket_end_to_end_test.py.
class WebsocketConnectionManagerTest : public ::testing::Test
{
protected:
  ~WebsocketConnectionManagerTest() override { ApplicationServices::clear(); }

  /// While a peer is stuck, another client is served (its PING answered) and nobody is removed;
  /// then the stuck peer goes with the reason.
  static void expectOthersServedUntilTheStuckPeerIsRemoved(WebsocketTestServer& server, WebSocket& other,
                                                           std::uint16_t stuckPort, const std::string& reason)
  {
    other.sendFrame("abc", 3, FIN_PING);
    EXPECT_EQ((Frame{"abc", FIN_PONG}), receiveFrame(other));
    EXPECT_TRUE(server.closed.items().empty());

    ASSERT_TRUE(server.closed.waitForCount(1));
    EXPECT_EQ((ClosedConnection{stuckPort, reason}), server.closed.items()[0]);
  }

  static WebsocketConnectionManager::Limits timeouts(long readTimeoutMs, long writeTimeoutMs)
  {
    WebsocketConnectionManager::Limits limits;
    limits.readTimeoutMs = readTimeoutMs;
    limits.writeTimeoutMs = writeTimeoutMs;
    return limits;
  }

  /// The server's handle of a raw client whose first text came back: its connection is
  /// registered and served.
  static WebSocketProxy greet(WebsocketTestServer& server, testing::RawClient& client)
  {
    client.send(testing::clientFrame(FIN_TEXT, "hello"));
    EXPECT_EQ((Frame{"hello", FIN_TEXT}), client.receiveFrame());
    return server.proxyOf(client.socket());
  }

  /// greet, with a small send buffer on the server's side: the socket takes a window's worth,
  /// the rest stays in the queue until the client reads.
  static WebSocketProxy greetWithLittleSocketRoom(WebsocketTestServer& server, testing::RawClient& client)
  {
    WebSocketProxy proxy = greet(server, client);
    WebSocket(*proxy.websocket()).setSendBufferSize(4096);
    return proxy;
  }

  /// The limits with an inbound budget of 32 KiB (reading resumes below 16 KiB): a few messages
  /// pass it.
  static WebsocketConnectionManager::Limits smallBudget(
    WebsocketConnectionManager::Limits limits = WebsocketConnectionManager::Limits())
  {
    limits.maxInboundBytes = 32 * 1024;
    limits.resumeInboundBytes = 16 * 1024;
    return limits;
  }

  Logging::testing::LogRecorder log;
};

TEST_F(WebsocketConnectionManagerTest, FragmentsReachTheConsumersAsOneMessageAndAPingBetweenThemIsAnswered)
{
  WebsocketTestServer server;
  WebSocket client = connectClient(server.port());
  const std::uint16_t port = localPort(client);

  client.sendFrame("one", 3, WebSocket::FRAME_OP_TEXT);
  client.sendFrame("p", 1, FIN_PING);
  client.sendFrame("two", 3, WebSocket::FRAME_OP_CONT);
  client.sendFrame("three", 5, WebSocket::FRAME_FLAG_FIN | WebSocket::FRAME_OP_CONT);
  client.sendFrame("", 0, FIN_TEXT);

  EXPECT_EQ((Frame{"p", FIN_PONG}), receiveFrame(client));
  ASSERT_TRUE(server.received.waitForCount(2));
  EXPECT_EQ((std::vector<ReceivedData>{{port, "onetwothree", FIN_TEXT}, {port, "", FIN_TEXT}}), server.received.items());
  EXPECT_TRUE(server.closed.items().empty());
}

TEST_F(WebsocketConnectionManagerTest, BytesSentRightAfterTheUpgradeRequestAreReadAsFrames)
{
  WebsocketTestServer server;
  testing::RawClient client(server.port(), "dGhlIHNhbXBsZSBub25jZQ==",
                            testing::clientFrame(FIN_TEXT, "early") + testing::clientFrame(FIN_PING, "x"));

  ASSERT_EQ(0u, client.response().find("HTTP/1.1 101"));
  // The PONG (from the reactor) and the echo (from the worker) come in either order.
  std::vector<Frame> answers{client.receiveFrame(), client.receiveFrame()};
  std::sort(answers.begin(), answers.end(), [](const Frame& a, const Frame& b) { return a.flags < b.flags; });
  EXPECT_EQ((std::vector<Frame>{{"early", FIN_TEXT}, {"x", FIN_PONG}}), answers);
  ASSERT_TRUE(server.received.waitForCount(1));
  EXPECT_EQ("early", server.received.items()[0].data);
}

struct CloseCase
{
  const char* name;
  std::string frame;
  std::string answer;  ///< the payload of the CLOSE frame the server answers with
  const char* reason;
};

class PeerFrameEndingTheConnection : public WebsocketConnectionManagerTest,
                                     public ::testing::WithParamInterface<CloseCase>
{
};

// What ends a connection from the peer's side: its CLOSE (with or without a status) is answered,
// a frame the protocol does not allow and a message beyond the cap are refused with their codes.
TEST_P(PeerFrameEndingTheConnection, IsAnsweredWithACloseFrameAndTheReason)
{
  WebsocketConnectionManager::Limits limits;
  limits.maxMessageBytes = 1000;
  WebsocketTestServer server(0, limits);
  testing::RawClient client(server.port());

  client.send(testing::clientFrame(FIN_TEXT, std::string(1000, 'x')));
  EXPECT_EQ((Frame{std::string(1000, 'x'), FIN_TEXT}), client.receiveFrame());  // the echo: the cap holds
  client.send(GetParam().frame);

  EXPECT_EQ((Frame{GetParam().answer, FIN_CLOSE}), client.receiveFrame());
  EXPECT_EQ((Frame{"", 0}), client.receiveFrame());
  ASSERT_TRUE(server.closed.waitForCount(1));
  EXPECT_EQ((ClosedConnection{localPort(client.socket()), GetParam().reason}), server.closed.items()[0]);
  EXPECT_EQ(1u, server.received.count());
}

INSTANTIATE_TEST_SUITE_P(
  Frames, PeerFrameEndingTheConnection,
  ::testing::Values(
    CloseCase{"EmptyClose", testing::clientFrame(FIN_CLOSE, ""), "\x03\xE8", "normal shutdown"},
    CloseCase{"CloseWithStatus", testing::clientFrame(FIN_CLOSE, "\x03\xE9"), "\x03\xE8", "normal shutdown"},
    CloseCase{"Unmasked", testing::clientFrame(FIN_TEXT, "x", false), "\x03\xEA", "protocol error"},
    CloseCase{"ContinuationWithoutMessage", testing::clientFrame(FIN_TEXT & 0x80, "x"), "\x03\xEA", "protocol error"},
    CloseCase{"MessageBeyondTheCap", testing::clientFrame(FIN_TEXT, std::string(1001, 'x')), "\x03\xF1",
              "message too big"},
    CloseCase{"FragmentsBeyondTheCap",
              testing::clientFrame(WebSocket::FRAME_OP_TEXT, std::string(600, 'x')) +
                testing::clientFrame(FIN_TEXT & 0x80, std::string(401, 'x')),
              "\x03\xF1", "message too big"}),
  [](const ::testing::TestParamInfo<CloseCase>& tested) { return std::string(tested.param.name); });

/// The header of a client's final text frame that announces size payload bytes (its mask all
/// zeros, so that the payload goes as it is).
std::string textFrameHeader(std::size_t size)
{
  std::string header{static_cast<char>(FIN_TEXT), static_cast<char>(0x80 | 127)};
  for (int shift = 56; shift >= 0; shift -= 8)
  {
    header += static_cast<char>((static_cast<std::uint64_t>(size) >> shift) & 0xFF);
  }
  return header.append(4, '\0');
}

/// Writes the header of a text frame that announces size payload bytes, and then that many
/// bytes in pieces: a client that writes its whole message before it reads anything. Whether
/// every write went through (a write into a connection the server reset fails).
bool sendWholeMessage(const testing::RawClient& client, std::size_t size)
{
  const int descriptor = client.socket().impl()->sockfd();
  const timeval bound{10, 0};  // a server that neither reads nor closes cannot hold the test
  ::setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
  const std::string header = textFrameHeader(size);
  const std::string piece(64 * 1024, '\0');
  for (std::size_t sent = 0, total = header.size() + size; sent < total;)
  {
    const bool inHeader = sent < header.size();
    const char* bytes = inHeader ? header.data() + sent : piece.data();
    const std::size_t length = inHeader ? header.size() - sent : std::min(piece.size(), total - sent);
    const ssize_t n = ::send(descriptor, bytes, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
    {
      continue;
    }
    if (n <= 0)
    {
      return false;
    }
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

struct LingerCase
{
  const char* name;
  std::size_t maxLingering;
  std::size_t lingerBytes;
  bool written;  ///< whether the client's whole write goes through
};

class ConnectionEndedWhileItsPeerSends : public WebsocketConnectionManagerTest,
                                         public ::testing::WithParamInterface<LingerCase>
{
};

// A message refused for its size as soon as its frame announces it, whose sender writes all of
// it before it reads: the connection lingers, dropping what comes, so that the write goes
// through and the sender then reads the CLOSE frame and the end of the stream. A connection
// that cannot linger (as many linger as may, or its peer sends more than a lingering one drops)
// is reset under the sender's write.
TEST_P(ConnectionEndedWhileItsPeerSends, LingersSoThatThePeerReadsItsCloseFrameAfterItsWrite)
{
  WebsocketConnectionManager::Limits limits;
  limits.maxLingering = GetParam().maxLingering;
  limits.lingerBytes = GetParam().lingerBytes;
  WebsocketTestServer server(0, limits);
  testing::RawClient client(server.port());

  EXPECT_EQ(GetParam().written, sendWholeMessage(client, 32u << 20));

  ASSERT_TRUE(server.closed.waitForCount(1));
  EXPECT_EQ((ClosedConnection{localPort(client.socket()), "message too big"}), server.closed.items()[0]);
  if (GetParam().written)
  {
    EXPECT_EQ((Frame{"\x03\xF1", FIN_CLOSE}), client.receiveFrame());
    EXPECT_EQ((Frame{"", 0}), client.receiveFrame());
  }
}

INSTANTIATE_TEST_SUITE_P(
  Bounds, ConnectionEndedWhileItsPeerSends,
  ::testing::Values(LingerCase{"Lingering", WebsocketConnectionManager::MAX_LINGERING, 64u << 20, true},
                    LingerCase{"PastTheLingeringConnections", 0, 64u << 20, false},
                    LingerCase{"PastTheBytesALingeringConnectionDrops", WebsocketConnectionManager::MAX_LINGERING,
                               1u << 20, false}),
  [](const ::testing::TestParamInfo<LingerCase>& tested) { return std::string(tested.param.name); });

// A peer that neither ends its side nor sends holds its lingering connection no longer than the
// time a connection lingers, and the reactor serves the others meanwhile: once it is closed, a
// byte the peer sends is answered with a reset.
TEST_F(WebsocketConnectionManagerTest, ALingeringConnectionCostsTheOthersNothingAndEndsAtItsDeadline)
{
  WebsocketConnectionManager::Limits limits;
  limits.lingerMs = 200;
  WebsocketTestServer server(0, limits);
  WebSocket other = connectClient(server.port());
  testing::RawClient client(server.port());

  client.send(textFrameHeader(WebsocketConnectionManager::MAX_MESSAGE_BYTES + 1));
  EXPECT_EQ((Frame{"\x03\xF1", FIN_CLOSE}), client.receiveFrame());
  EXPECT_EQ((Frame{"", 0}), client.receiveFrame());
  other.sendFrame("abc", 3, FIN_PING);
  EXPECT_EQ((Frame{"abc", FIN_PONG}), receiveFrame(other));

  // A byte is dropped while the connection lingers, and answered with a reset (an error of
  // the socket, which fails the next write) once it is closed.
  const int descriptor = client.socket().impl()->sockfd();
  bool reset = false;
  for (int tries = 0; tries < 100 && !reset; ++tries)
  {
    pollfd answer{descriptor, 0, 0};
    reset = ::send(descriptor, "x", 1, MSG_NOSIGNAL) < 0 ||
            (::poll(&answer, 1, 100) == 1 && (answer.revents & POLLERR) != 0);
  }
  EXPECT_TRUE(reset);
}

// An ordinary close: a sender that still holds the proxy meanwhile costs a debug line with the
// address of the registration, and nothing is logged as an error.
TEST_F(WebsocketConnectionManagerTest, PeerThatClosesItsSocketIsRemovedWithCycleTimeoutAndNoErrorLine)
{
  WebsocketTestServer server;
  WebSocket client = connectClient(server.port());
  const std::uint16_t port = localPort(client);
  WebSocketProxy proxy = proxyOf(server, client);

  client.close();

  ASSERT_TRUE(server.closed.waitForCount(1));
  EXPECT_EQ((ClosedConnection{port, "cycle timeout"}), server.closed.items()[0]);
  proxy.write("too late");
  EXPECT_TRUE(log.waitFor("Debug: Websocket [::1]:" + std::to_string(port) + " is gone. Frame dropped."));
  for (const std::string& line : log.lines())
  {
    EXPECT_NE(0u, line.rfind("Error", 0)) << line;
  }
}

TEST_F(WebsocketConnectionManagerTest, PeerThatAnswersEveryPingIsKept)
{
  WebsocketTestServer server(50);
  WebSocket client = connectClient(server.port());

  for (int i = 0; i < 5; ++i)
  {
    ASSERT_EQ((Frame{"", FIN_PING}), receiveFrame(client));
    client.sendFrame(nullptr, 0, FIN_PONG);
  }

  EXPECT_TRUE(server.closed.items().empty());
}

TEST_F(WebsocketConnectionManagerTest, PeerThatSendsHalfAFrameCostsTheOthersNothingAndIsRemovedAtItsReadTimeout)
{
  WebsocketTestServer server(0, timeouts(1500, 10000));
  WebSocket other = connectClient(server.port());
  testing::RawClient client(server.port());

  client.send(testing::clientFrame(FIN_TEXT, "0123456789").substr(0, 9));  // header, mask and 3 of 10 bytes

  expectOthersServedUntilTheStuckPeerIsRemoved(server, other, localPort(client.socket()), "cycle timeout");
  EXPECT_TRUE(server.received.items().empty());
  // Closed at once, although the test server still holds the socket object.
  EXPECT_EQ((Frame{"", 0}), client.receiveFrame());
}

TEST_F(WebsocketConnectionManagerTest, PeerThatTakesNoByteCostsTheOthersNothingAndIsRemovedAtItsWriteTimeout)
{
  WebsocketTestServer server(0, timeouts(10000, 1500));
  WebSocket other = connectClient(server.port());
  WebSocket stalled = connectClient(server.port());
  stalled.setReceiveBufferSize(4096);
  WebSocketProxy proxy = proxyOf(server, stalled);
  WebSocket(*proxy.websocket()).setSendBufferSize(4096);

  const std::string block(64 * 1024, 'x');
  for (int i = 0; i < 48; ++i)  // 3 MiB, within the queue bound, far beyond the socket buffers
  {
    proxy.write(block);
  }

  expectOthersServedUntilTheStuckPeerIsRemoved(server, other, localPort(stalled), "send timeout");
}

// What a peer has not read waits in its connection's queue, where the senders that wait for
// room see it, not in a socket buffer the kernel grows for it: a sender finds the queue without
// room once about half its bound (and little more) is unread, whatever the socket could take.
TEST_F(WebsocketConnectionManagerTest, WhatAPeerHasNotReadWaitsInItsQueueNotInItsSocket)
{
  WebsocketTestServer server;
  testing::RawClient client(server.port());
  WebSocketProxy proxy = greet(server, client);
  const std::string block(64 * 1024, 'x');
  std::size_t written = 0;
  while (proxy.hasRoomFor(0) && written < WebsocketConnectionManager::MAX_QUEUED_BYTES)
  {
    proxy.write(block);
    written += block.size();
  }
  const std::size_t sockets = 1024 * 1024;  // the client's receive buffer, what is in flight
  EXPECT_LE(written, WebsocketConnectionManager::MAX_QUEUED_BYTES / 2 +
                       WebsocketConnectionManager::MAX_UNSENT_SOCKET_BYTES + sockets);
  EXPECT_TRUE(server.closed.items().empty());
}

// A peer that reads slowly takes bytes of what its socket holds long before the socket has room
// enough to tell the reactor it can take more (a third of its buffer, of a megabyte here): it
// is kept while it reads, and removed once it stops.
TEST_F(WebsocketConnectionManagerTest, APeerThatReadsSlowlyIsKeptAndRemovedOnceItStops)
{
  const long writeTimeoutMs = 1500;
  WebsocketTestServer server(0, timeouts(10000, writeTimeoutMs));
  testing::RawClient client(server.port());
  client.setReceiveBufferSize(4096);
  WebSocketProxy proxy = greet(server, client);
  WebSocket(*proxy.websocket()).setSendBufferSize(1024 * 1024);
  const std::string block(64 * 1024, 'x');
  for (int i = 0; i < 48; ++i)  // 3 MiB, within the queue bound, beyond the socket buffers
  {
    proxy.write(block);
  }

  // About 40 KiB a second, for three write time-outs: far less than the socket's buffer.
  const auto readingEnds = std::chrono::steady_clock::now() + std::chrono::milliseconds(3 * writeTimeoutMs);
  while (std::chrono::steady_clock::now() < readingEnds)
  {
    client.receiveBytes(4096);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(server.closed.items().empty());

  ASSERT_TRUE(server.closed.waitForCount(1));
  EXPECT_EQ((ClosedConnection{localPort(client.socket()), "send timeout"}), server.closed.items()[0]);
}

TEST_F(WebsocketConnectionManagerTest, MessagesWaitingForTheConsumersPauseTheReadingUntilTheyAreHandled)
{
  WebsocketConnectionManager::Limits limits;
  limits.maxMessageBytes = 1000;
  WebsocketTestServer server(0, limits);
  ConsumerGate consumers(server.manager());
  WebSocket client = connectClient(server.port());

  std::string sent;
  for (int i = 0; i < 20; ++i)
  {
    sent = std::to_string(i) + std::string(900, 'x');
    client.sendFrame(sent.data(), static_cast<int>(sent.size()));
  }
  ASSERT_TRUE(server.received.waitForCount(1));
  consumers.closed.unlock();

  ASSERT_TRUE(server.received.waitForCount(20));
  EXPECT_EQ(sent, server.received.items()[19].data);
}

TEST_F(WebsocketConnectionManagerTest, ConnectionsWithMessagesWaitingAreServedInTurn)
{
  WebsocketTestServer server;
  ConsumerGate consumers(server.manager());
  WebSocket a = connectClient(server.port());
  WebSocket b = connectClient(server.port());
  WebSocket c = connectClient(server.port());

  sendAndWaitUntilRead(a, {"a1", "a2", "a3", "a4"});
  consumers.waitForAMessageAtTheGate();  // a1, taken at once
  sendAndWaitUntilRead(b, {"b1"});
  sendAndWaitUntilRead(c, {"c1"});
  consumers.closed.unlock();

  ASSERT_TRUE(server.received.waitForCount(6));
  EXPECT_EQ((std::vector<std::string>{"a1", "a2", "b1", "c1", "a3", "a4"}), receivedTexts(server, 2));
}

// A text of many requests is handed on a request per turn of the worker: another client's
// request waits for at most one more of them, not for the whole text.
TEST_F(WebsocketConnectionManagerTest, AnotherClientsRequestWaitsForAtMostOneRequestOfALongText)
{
  WebsocketTestServer server;
  ConsumerGate consumers(server.manager());
  WebSocket many = connectClient(server.port());
  WebSocket other = connectClient(server.port());
  std::vector<std::string> expected;
  std::string text;
  for (int i = 0; i < 1000; ++i)
  {
    expected.push_back("{\"n\":" + std::to_string(i) + "}");
    text += expected.back() + "\n";
  }
  expected.back() += "\n";  // a line break after the last object stays in it
  many.sendFrame(text.data(), static_cast<int>(text.size()));
  ASSERT_TRUE(server.received.waitForCount(1));  // the consumers hold the worker at its first turn
  sendAndWaitUntilRead(other, {"{\"other\":1}"});
  consumers.closed.unlock();

  ASSERT_TRUE(server.requests.waitForCount(1001));
  std::vector<std::string> handled;
  std::size_t otherAt = 0;
  for (const ReceivedData& request : server.requests.items())
  {
    if (request.peerPort == localPort(other))
    {
      otherAt = handled.size();
    }
    else
    {
      handled.push_back(request.data);
    }
  }
  EXPECT_LE(otherAt, 2u);  // behind the request in hand and at most one more
  EXPECT_TRUE(handled == expected);
}

// Splitters added to one manager each get every request of a text, one splitter after the other.
TEST_F(WebsocketConnectionManagerTest, EverySplitterGetsTheRequestsOfATextOneSplitterAfterTheOther)
{
  WebsocketTestServer server;  // its service's splitter echoes and records each request
  Poco::SharedPtr<WebsocketDataObjectSplitter> second(new WebsocketDataObjectSplitter());
  struct Listener
  {
    WebsocketTestServer& server;
    void onData(const void*, const WebsocketDataEventPayload& payload)
    {
      server.requests.add(ReceivedData{0, "second " + payload.data, payload.flags});
    }
  } listener{server};
  second->dataAvailableEvent += Poco::delegate(&listener, &Listener::onData);
  server.manager().addDataSplitter(second);
  WebSocket client = connectClient(server.port());

  const std::string text = "{\"a\":1}\n{\"b\":2}";
  client.sendFrame(text.data(), static_cast<int>(text.size()));

  ASSERT_TRUE(server.requests.waitForCount(4));
  std::vector<std::string> requests;
  for (const ReceivedData& request : server.requests.items())
  {
    requests.push_back(request.data);
  }
  EXPECT_EQ((std::vector<std::string>{"{\"a\":1}", "{\"b\":2}", "second {\"a\":1}", "second {\"b\":2}"}), requests);
  server.manager().removeDataSplitter(second);
  second->dataAvailableEvent -= Poco::delegate(&listener, &Listener::onData);
}

// Two peers send more than the budget over all connections while the consumers are held: their
// reading pauses, another client's message is still read and handled in its turn, and once the
// consumers go on every message of the two arrives.
TEST_F(WebsocketConnectionManagerTest, PastTheInboundBudgetAnotherClientIsServedInItsTurnAndNothingIsDropped)
{
  WebsocketTestServer server(0, smallBudget());
  ConsumerGate consumers(server.manager());
  WebSocket flooders[] = {connectClient(server.port()), connectClient(server.port())};
  WebSocket other = connectClient(server.port());

  std::vector<std::string> expected[2];
  for (int f = 0; f < 2; ++f)
  {
    for (int i = 0; i < 5; ++i)  // 100 KiB each: more than one read, less than the socket buffers hold
    {
      expected[f].push_back(std::to_string(f) + std::to_string(i) + std::string(20 * 1024, 'x'));
      flooders[f].sendFrame(expected[f].back().data(), static_cast<int>(expected[f].back().size()));
    }
  }
  sendAndWaitUntilRead(other, {"hello"});
  consumers.closed.unlock();

  ASSERT_TRUE(server.received.waitForCount(11));
  const std::vector<std::string> order = receivedTexts(server, 5);
  const auto hello = std::find(order.begin(), order.end(), "hello");
  // Behind the message the consumers held, and at most one of each flooder.
  EXPECT_LE(hello - order.begin(), 3) << ::testing::PrintToString(order);
  std::vector<std::string> got[2];
  for (const ReceivedData& data : server.received.items())
  {
    if (data.data != "hello")
    {
      got[data.data[0] - '0'].push_back(data.data);
    }
  }
  EXPECT_TRUE(got[0] == expected[0]);
  EXPECT_TRUE(got[1] == expected[1]);
}

// A connection the budget does not read is still watched for its peer's end: a peer that hangs
// up meanwhile is removed at once (its socket closed, what it sent and was not read dropped),
// not once the budget would read it again.
TEST_F(WebsocketConnectionManagerTest, APeerThatHangsUpWhileItsReadingIsPausedIsRemovedAtOnce)
{
  WebsocketTestServer server(0, smallBudget());
  ConsumerGate consumers(server.manager());
  testing::RawClient client(server.port());
  std::string messages;
  for (int i = 0; i < 1000; ++i)  // far past the budget, in complete messages
  {
    messages += testing::clientFrame(FIN_TEXT, std::string(100, 'x'));
  }

  client.send(messages);
  ASSERT_TRUE(server.received.waitForCount(1));  // the rest waits for the held consumers or unread
  client.shutdownSend();

  EXPECT_EQ((Frame{"", 0}), client.receiveFrame());
  consumers.closed.unlock();
  ASSERT_TRUE(server.closed.waitForCount(1));
  EXPECT_EQ((ClosedConnection{localPort(client.socket()), "cycle timeout"}), server.closed.items()[0]);
  EXPECT_EQ(1u, server.received.count());
}

// The peer gets its CLOSE frame and the end of the stream without any other client's traffic
// waking the reactor.
TEST_F(WebsocketConnectionManagerTest, FrameBeyondTheQueueBoundClosesTheConnectionAtOnceWithItsReason)
{
  WebsocketTestServer server;
  testing::RawClient client(server.port());

  greet(server, client).write(std::string(WebsocketConnectionManager::MAX_QUEUED_BYTES + 1, 'x'));

  EXPECT_EQ((Frame{"\x03\xF0", FIN_CLOSE}), client.receiveFrame());
  EXPECT_EQ((Frame{"", 0}), client.receiveFrame());
  ASSERT_TRUE(server.closed.waitForCount(1));
  EXPECT_EQ((ClosedConnection{localPort(client.socket()), "send queue overflow"}), server.closed.items()[0]);
}

// Empty frames are no free ride in the send queue: a peer that sends PINGs and reads none of the
// PONGs fills its queue's bound with their records and is removed like one that leaves large
// frames unread.
TEST_F(WebsocketConnectionManagerTest, APeerThatPingsAndReadsNothingOverflowsItsQueueWithThePongs)
{
  WebsocketConnectionManager::Limits limits;
  limits.maxQueuedBytes = 64 * 1024;
  WebsocketTestServer server(0, limits);
  testing::RawClient client(server.port());
  client.setReceiveBufferSize(4096);
  WebSocket(*greet(server, client).websocket()).setSendBufferSize(4096);
  std::string pings;
  for (int i = 0; i < 20000; ++i)  // 40 times the bound's worth of PONG records
  {
    pings += testing::clientFrame(FIN_PING, "");
  }

  client.send(pings);

  ASSERT_TRUE(server.closed.waitForCount(1));
  EXPECT_EQ((ClosedConnection{localPort(client.socket()), "send queue overflow"}), server.closed.items()[0]);
}

// A text its sender keeps and sends later (a change notification) is queued only while the
// peer has read enough: a burst of them waits at the sender instead of overflowing the queue of
// a peer that reads, replies keep the other half, and the peer gets all of it as it reads.
TEST_F(WebsocketConnectionManagerTest, ATextThatMayWaitIsQueuedOnlyWithinHalfTheQueueBound)
{
  WebsocketTestServer server;
  testing::RawClient client(server.port());
  WebSocketProxy proxy = greetWithLittleSocketRoom(server, client);
  WebSocket serverSide(*proxy.websocket());
  const std::size_t half = WebsocketConnectionManager::MAX_QUEUED_BYTES / 2;
  const std::string first(half - 1024, 'a');
  const std::string waiting(half - 512 * 1024, 'b');
  const std::string reply(half, 'c');

  EXPECT_TRUE(proxy.writeIfRoom(first));  // into an empty queue, whatever its size
  EXPECT_FALSE(proxy.writeIfRoom(waiting));
  EXPECT_TRUE(proxy.writeIfRoom("fits"));
  proxy.write(reply);
  serverSide.setSendBufferSize(1 << 20);  // read at loopback's pace

  EXPECT_EQ((Frame{first, FIN_TEXT}), client.receiveFrame());
  EXPECT_EQ((Frame{"fits", FIN_TEXT}), client.receiveFrame());
  EXPECT_EQ((Frame{reply, FIN_TEXT}), client.receiveFrame());
  EXPECT_TRUE(proxy.writeIfRoom(waiting));
  EXPECT_EQ((Frame{waiting, FIN_TEXT}), client.receiveFrame());
  EXPECT_TRUE(server.closed.items().empty());
}

// A sender that found no room asks for room for its text's size before it loads and renders
// again: the answer must count the text as the write counts it, or a sender whose free room lies
// between the two is told yes, renders, and is refused, again and again.
TEST_F(WebsocketConnectionManagerTest, TheRoomCheckCountsATextAsTheWriteCountsIt)
{
  WebsocketTestServer server;
  testing::RawClient client(server.port());
  WebSocketProxy proxy = greetWithLittleSocketRoom(server, client);
  const std::size_t half = WebsocketConnectionManager::MAX_QUEUED_BYTES / 2;
  ASSERT_TRUE(proxy.writeIfRoom(std::string(half / 2, 'a')));
  ASSERT_TRUE(proxy.writeIfRoom(std::string(half / 4, 'b')));  // queued behind: the socket is full

  // The largest text the check finds room for.
  std::size_t low = 0;
  std::size_t high = half;
  while (low + 1 < high)
  {
    const std::size_t middle = (low + high) / 2;
    (proxy.hasRoomFor(middle) ? low : high) = middle;
  }
  ASSERT_GT(low, 0u);
  EXPECT_FALSE(proxy.writeIfRoom(std::string(low + 1, 'c')));
  EXPECT_TRUE(proxy.writeIfRoom(std::string(low, 'd')));
  EXPECT_FALSE(proxy.hasRoomFor(0));
}

// A removal is one rule whatever its cause: the close event comes after the messages handed on
// before it, and the messages of the removed connection that wait for the consumers reach nobody.
TEST_F(WebsocketConnectionManagerTest, AfterAnOverflowTheMessagesNotHandedOnReachNobodyAndTheCloseEventComes)
{
  WebsocketTestServer server;
  testing::RawClient client(server.port());
  WebSocketProxy proxy = greet(server, client);
  ConsumerGate consumers(server.manager());
  client.send(testing::clientFrame(FIN_TEXT, "m1") + testing::clientFrame(FIN_TEXT, "m2") +
              testing::clientFrame(FIN_PING, "r"));
  ASSERT_EQ((Frame{"r", FIN_PONG}), client.receiveFrame());

  proxy.write(std::string(WebsocketConnectionManager::MAX_QUEUED_BYTES + 1, 'x'));
  while (client.receiveFrame().flags != FIN_CLOSE)  // the echo of m1 may come first
  {
  }
  consumers.closed.unlock();

  ASSERT_TRUE(server.closed.waitForCount(1));
  EXPECT_EQ((std::vector<std::string>{"hello", "m1"}), receivedTexts(server, 5));
  EXPECT_EQ(0u, server.manager().heldInboundBytes());
}

struct EndingCase
{
  const char* name;
  /// Written in one piece after the start of a message.
  std::string ending;
  const char* reason;
};

class UnfinishedMessageEnding : public WebsocketConnectionManagerTest,
                                public ::testing::WithParamInterface<EndingCase>
{
};

// However a peer ends the connection in the write that also brings an unfinished message, what
// that message held leaves the budget for good: nothing is counted for a removed connection.
TEST_P(UnfinishedMessageEnding, LeavesNothingInTheInboundBudget)
{
  WebsocketConnectionManager::Limits limits;
  limits.maxMessageBytes = 64 * 1024;
  WebsocketTestServer server(0, limits);
  testing::RawClient client(server.port());

  client.send(testing::clientFrame(WebSocket::FRAME_OP_TEXT, std::string(60 * 1024, 'x')) + GetParam().ending);

  ASSERT_TRUE(server.closed.waitForCount(1));
  EXPECT_EQ((ClosedConnection{localPort(client.socket()), GetParam().reason}), server.closed.items()[0]);
  EXPECT_EQ(0u, server.manager().heldInboundBytes());
}

INSTANTIATE_TEST_SUITE_P(
  Endings, UnfinishedMessageEnding,
  ::testing::Values(EndingCase{"Close", testing::clientFrame(FIN_CLOSE, ""), "normal shutdown"},
                    EndingCase{"ProtocolError", testing::clientFrame(FIN_TEXT, "x", false), "protocol error"},
                    EndingCase{"BeyondTheCap", testing::clientFrame(FIN_TEXT & 0x80, std::string(5 * 1024, 'x')),
                               "message too big"}),
  [](const ::testing::TestParamInfo<EndingCase>& tested) { return std::string(tested.param.name); });

// Peers that go silent inside their messages past the inbound budget, one of them let in to
// finish: each is removed at its own read timeout, paused or not, and another client's message
// that needs the budget then gets through. A silent peer is never let in over a sending one.
TEST_F(WebsocketConnectionManagerTest, PeersSilentInsideTheirMessagesAreRemovedAtTheirReadTimeoutPausedOrNot)
{
  WebsocketConnectionManager::Limits limits = timeouts(1000, 10000);
  limits.maxMessageBytes = 256 * 1024;
  limits.maxInboundBytes = 256 * 1024;
  limits.resumeInboundBytes = 128 * 1024;
  WebsocketTestServer server(0, limits);
  std::vector<std::unique_ptr<testing::RawClient>> silent;
  for (int i = 0; i < 4; ++i)
  {
    silent.push_back(std::make_unique<testing::RawClient>(server.port()));
    // 90 KiB of a frame of 100 KiB.
    silent.back()->send(testing::clientFrame(FIN_TEXT, std::string(100 * 1024, 'x')).substr(0, 90 * 1024));
  }
  WebSocket other = connectClient(server.port());
  const std::string large(200 * 1024, 'y');
  other.sendFrame(large.data(), static_cast<int>(large.size()));

  ASSERT_TRUE(server.received.waitForCount(1));
  EXPECT_EQ(large, server.received.items()[0].data);
  ASSERT_TRUE(server.closed.waitForCount(4));
  for (const ClosedConnection& closed : server.closed.items())
  {
    EXPECT_EQ("cycle timeout", closed.reason);
  }
}

const int TEXT_BEGUN = WebSocket::FRAME_OP_TEXT;      // the first fragment of a text, more to come
const int CONTINUED = WebSocket::FRAME_OP_CONT;       // a fragment in the middle
const int LAST_FRAGMENT = WebSocket::FRAME_FLAG_FIN;  // the last fragment

/// The bytes are read by the reactor once it answers the PING sent behind them.
void sendAndWaitUntilRead(testing::RawClient& client, const std::string& bytes)
{
  client.send(bytes + testing::clientFrame(FIN_PING, "r"));
  ASSERT_EQ((Frame{"r", FIN_PONG}), client.receiveFrame());
}

// An unfinished message's deadline runs from its first byte, also when a read of it passed the
// inbound budget and its reading paused with nothing of the peer left unread: the peer whose
// message began first is removed first, although it sent its last bytes after the other.
TEST_F(WebsocketConnectionManagerTest, AMessagesDeadlineRunsFromItsFirstByteThoughTheBudgetPausedItsReading)
{
  const long readTimeoutMs = 1000;
  WebsocketTestServer server(0, smallBudget(timeouts(readTimeoutMs, 10000)));
  testing::RawClient early(server.port());
  testing::RawClient late(server.port());

  sendAndWaitUntilRead(early, testing::clientFrame(TEXT_BEGUN, std::string(100, 'e')));
  std::this_thread::sleep_for(std::chrono::milliseconds(readTimeoutMs / 2));  // the senders' pace
  sendAndWaitUntilRead(late, testing::clientFrame(TEXT_BEGUN, std::string(100, 'l')));
  std::this_thread::sleep_for(std::chrono::milliseconds(readTimeoutMs / 4));
  early.send(testing::clientFrame(CONTINUED, std::string(40 * 1024, 'e')));  // past the budget

  ASSERT_TRUE(server.closed.waitForCount(2));
  EXPECT_EQ((std::vector<ClosedConnection>{{localPort(early.socket()), "cycle timeout"},
                                           {localPort(late.socket()), "cycle timeout"}}),
            server.closed.items());
}

// A message that begins in the read that completes the one before has a deadline of its own.
TEST_F(WebsocketConnectionManagerTest, AMessageBegunInTheReadThatCompletesTheOneBeforeHasADeadlineOfItsOwn)
{
  const long readTimeoutMs = 1000;
  WebsocketTestServer server(0, timeouts(readTimeoutMs, 10000));
  testing::RawClient client(server.port());
  const auto pace = []() {
    std::this_thread::sleep_for(std::chrono::milliseconds(readTimeoutMs * 6 / 10));  // the sender's pace
  };

  client.send(testing::clientFrame(TEXT_BEGUN, "{\"one\":"));
  pace();
  client.send(testing::clientFrame(LAST_FRAGMENT, "1}") + testing::clientFrame(TEXT_BEGUN, "{\"two\":"));
  pace();
  client.send(testing::clientFrame(LAST_FRAGMENT, "2}"));

  EXPECT_EQ((Frame{"{\"one\":1}", FIN_TEXT}), client.receiveFrame());
  EXPECT_EQ((Frame{"{\"two\":2}", FIN_TEXT}), client.receiveFrame());
  EXPECT_TRUE(server.closed.items().empty());
}

// A paused peer's clock stands only while its bytes wait unread in the engine. The consumers are
// held and a complete message passes the budget, so that the bytes the two paused peers send
// wait: the one whose last fragment comes once the reading resumes completes its message however
// long the engine held it; the one that trickles a byte now and then is removed at its own read
// timeout, its trickles buying it only their wait, before a peer that began its message later
// and whose clock never stood.
TEST_F(WebsocketConnectionManagerTest, APausedPeersClockStandsOnlyWhileItsBytesWaitUnread)
{
  const long readTimeoutMs = 1000;
  WebsocketTestServer server(0, smallBudget(timeouts(readTimeoutMs, 10000)));
  ConsumerGate consumers(server.manager());
  WebSocket held = connectClient(server.port());
  held.sendFrame("first", 5);
  ASSERT_TRUE(server.received.waitForCount(1));  // the worker is held from now on
  testing::RawClient flooder(server.port());
  testing::RawClient waiting(server.port());
  testing::RawClient trickling(server.port());
  testing::RawClient later(server.port());
  const auto start = std::chrono::steady_clock::now();
  // The senders' pace, in read timeouts from the start.
  const auto at = [start](double timeouts) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(static_cast<long>(timeouts * readTimeoutMs)));
  };
  const std::string trickle = testing::clientFrame(CONTINUED, "x");
  const auto tryTrickle = [&trickling, &trickle]() {
    try
    {
      trickling.send(trickle);
    }
    catch (const Poco::Exception&)
    {
      // removed meanwhile
    }
  };

  // 6 KiB each: more than a small share, less than the resume mark together.
  const std::string begun(6 * 1024, 'w');
  sendAndWaitUntilRead(waiting, testing::clientFrame(TEXT_BEGUN, begun));
  sendAndWaitUntilRead(trickling, testing::clientFrame(TEXT_BEGUN, std::string(6 * 1024, 't')));
  sendAndWaitUntilRead(flooder, testing::clientFrame(FIN_TEXT, std::string(40 * 1024, 'f')));  // past the budget
  at(0.3);
  waiting.send(trickle);  // waits unread: the clock of waiting stands at 0.3
  at(0.6);
  trickling.send(trickle);  // the clock of trickling stands at 0.6
  at(1.2);
  trickling.send(trickle);
  at(1.7);
  sendAndWaitUntilRead(later, testing::clientFrame(TEXT_BEGUN, "l"));  // read: it holds little; its clock ends at 2.7
  at(2.0);
  consumers.closed.unlock();  // reading resumes: trickling has 0.4 left
  waiting.send(testing::clientFrame(LAST_FRAGMENT, "end"));
  for (const double time : {2.1, 2.2, 2.3})
  {
    at(time);
    tryTrickle();
  }

  ASSERT_TRUE(server.closed.waitForCount(2));
  EXPECT_EQ((std::vector<ClosedConnection>{{localPort(trickling.socket()), "cycle timeout"},
                                           {localPort(later.socket()), "cycle timeout"}}),
            server.closed.items());
  EXPECT_EQ((Frame{begun + "x" + "end", FIN_TEXT}), waiting.receiveFrame());  // its message's echo
  EXPECT_EQ(2u, server.closed.count());
}

TEST_F(WebsocketConnectionManagerTest, FramesWrittenInARowArriveInCallOrder)
{
  WebsocketTestServer server;
  WebSocket client = connectClient(server.port());
  WebSocketProxy proxy = proxyOf(server, client);

  for (const char* text : {"1", "2", "3", "4", "5"})
  {
    proxy.write(text);
  }

  for (const char* text : {"1", "2", "3", "4", "5"})
  {
    EXPECT_EQ((Frame{text, FIN_TEXT}), receiveFrame(client));
  }
}

// A removal keeps nothing of the connection but what its socket takes at once. When that is not
// all of the frame under way, the connection is reset: the peer reads the start of the frame
// and then the reset, never the rest of the frame or a CLOSE frame inside it.
TEST_F(WebsocketConnectionManagerTest, ARemovalWhileTheSocketCannotTakeTheRestOfAFrameBreaksTheConnectionOffInsideIt)
{
  WebsocketTestServer server;
  testing::RawClient client(server.port());
  WebSocketProxy proxy = greet(server, client);
  // Small buffers on both ends: the sender's write gets only the start of the frame out.
  client.setReceiveBufferSize(4096);
  WebSocket serverSide(*proxy.websocket());
  serverSide.setSendBufferSize(4096);
  proxy.write(std::string(1u << 20, 'x'));
  proxy.write("dropped by the shutdown");
  EXPECT_TRUE(proxy.shutdown());

  // The reset, or the end of the stream when the socket's last bytes and its end went out just
  // before it: after the start of the frame, nothing.
  try
  {
    const Frame cut = client.receiveFrame();
    EXPECT_EQ(FIN_TEXT, cut.flags);
    EXPECT_LT(cut.payload.size(), 1u << 20);
    EXPECT_EQ((Frame{"", 0}), client.receiveFrame());
  }
  catch (const Poco::Net::ConnectionResetException&)
  {
  }
}

TEST_F(WebsocketConnectionManagerTest, SecondRegistrationOfASocketIsRefusedAndKeepsTheFirst)
{
  WebsocketTestServer server;
  WebSocket client = connectClient(server.port());
  Poco::SharedPtr<WebSocket> registered = proxyOf(server, client).websocket();

  EXPECT_THROW(server.manager().addConnection(registered, 0), Poco::Net::ConnectionRefusedException);
  Poco::SharedPtr<WebSocket> none;
  EXPECT_THROW(server.manager().addConnection(none, 0), Poco::NullPointerException);

  client.sendFrame("x", 1, FIN_PING);
  EXPECT_EQ((Frame{"x", FIN_PONG}), receiveFrame(client));
  EXPECT_TRUE(server.closed.items().empty());
}

TEST_F(WebsocketConnectionManagerTest, ShutDownConnectionGetsACloseFrameAndLaterWritesAreDropped)
{
  WebsocketTestServer server;
  WebSocket client = connectClient(server.port());
  WebSocketProxy proxy = proxyOf(server, client);

  EXPECT_TRUE(proxy.shutdown());
  EXPECT_FALSE(proxy.shutdown());

  EXPECT_EQ(FIN_CLOSE, receiveFrame(client).flags);
  EXPECT_EQ((std::vector<ClosedConnection>{{localPort(client), "normal shutdown"}}), server.closed.items());
  proxy.write("too late");
  EXPECT_TRUE(log.waitFor("Debug: Websocket [::1]:" + std::to_string(localPort(client)) + " is gone. Frame dropped."));
}

TEST_F(WebsocketConnectionManagerTest, CloseDelegatesMayCallBackIntoTheManager)
{
  WebsocketTestServer server;
  WebSocket leaving = connectClient(server.port());
  WebSocket staying = connectClient(server.port());
  proxyOf(server, leaving);
  struct Delegate
  {
    WebsocketConnectionManager& manager;
    WebSocketProxy other;
    bool shutDownAgain = true;
    void onClosed(const void*, const WebsocketEventPayload& payload)
    {
      WebSocketProxy closed(payload.websocket);
      shutDownAgain = closed.shutdown();
      other.write("left: " + std::to_string(payload.websocket.peerAddress().port()));
    }
  } delegate{server.manager(), proxyOf(server, staying)};
  server.manager().socketClosedEvent += Poco::delegate(&delegate, &Delegate::onClosed);

  const std::uint16_t port = localPort(leaving);
  leaving.close();

  EXPECT_EQ((Frame{"left: " + std::to_string(port), FIN_TEXT}), receiveFrame(staying));
  server.manager().socketClosedEvent -= Poco::delegate(&delegate, &Delegate::onClosed);
  EXPECT_FALSE(delegate.shutDownAgain);
}

TEST_F(WebsocketConnectionManagerTest, DestroyingTheManagerClosesEveryConnectionWithNormalShutdown)
{
  auto service = std::make_unique<testing::ScriptedWebsocketService>();
  auto server = std::make_unique<testing::ScriptedServer>(testing::freeLoopbackPort(),
                                                          new testing::ScriptedRequestHandlerFactory(testing::Script()));
  ASSERT_TRUE(server->start());
  WebSocket first = connectClient(server->port());
  WebSocket second = connectClient(server->port());
  for (WebSocket* client : {&first, &second})
  {
    client->sendFrame("hello", 5);
    ASSERT_EQ((Frame{"hello", FIN_TEXT}), receiveFrame(*client));
  }

  server.reset();  // the last holder of the manager besides the service
  service.reset();

  for (WebSocket* client : {&first, &second})
  {
    EXPECT_EQ(FIN_CLOSE, receiveFrame(*client).flags);
    EXPECT_TRUE(log.contains("Info: WebSocket closed [::1]:" + std::to_string(localPort(*client)) +
                             ", reason \"normal shutdown\""));
  }
}

struct ChargeCase
{
  const char* name;
  std::size_t payloadBytes;
};

class MessageCharge : public ::testing::TestWithParam<ChargeCase>
{
protected:
  ~MessageCharge() override { ApplicationServices::clear(); }
};

// What a waiting message is charged in the inbound budget covers what it holds on the heap, its
// bookkeeping with its text (and not much more): the budget bounds the memory of a flood of
// empty messages as it bounds one of large ones.
TEST_P(MessageCharge, CoversWhatTheWaitingMessagesHoldOnTheHeap)
{
#ifdef QEV_HEAP_NOT_GLIBC
  GTEST_SKIP() << "the heap of this build rounds to size classes of its own";
#endif
  // No line per message: the log would grow with the messages.
  Logging::Log::SetLogLevel(Poco::Message::PRIO_WARNING, "");
  WebsocketTestServer server;
  ConsumerGate consumers(server.manager());
  testing::RawClient client(server.port());
  client.send(testing::clientFrame(FIN_TEXT, "first"));
  ASSERT_TRUE(server.received.waitForCount(1));  // the worker is held from now on
  const std::size_t count = (2u << 20) / (GetParam().payloadBytes + 256);
  const std::string frame = testing::clientFrame(FIN_TEXT, std::string(GetParam().payloadBytes, 'x'));
  std::string messages;
  for (std::size_t i = 0; i < count; ++i)
  {
    messages += frame;
  }
  const std::string ping = testing::clientFrame(FIN_PING, "");
  // The reactor is done with the read that brought the messages once it reads a PING sent
  // after the answer to the PING behind them.
  const auto sendAndWaitUntilRead = [&client, &ping](const std::string& bytes) {
    client.send(bytes + ping);
    const bool first = client.receiveFrame() == Frame{"", FIN_PONG};
    client.send(ping);
    return first && client.receiveFrame() == Frame{"", FIN_PONG};
  };
  // A first batch makes what the reactor and the queue allocate once.
  ASSERT_TRUE(sendAndWaitUntilRead(messages.substr(0, frame.size() * (count / 4))));
  const std::size_t heldBefore = server.manager().heldInboundBytes();
  const std::size_t heapBefore = heapInUse();

  ASSERT_TRUE(sendAndWaitUntilRead(messages));
  const std::size_t heapGrowth = heapInUse() - heapBefore;
  const std::size_t charged = server.manager().heldInboundBytes() - heldBefore;

  // Freed blocks the allocator keeps for the threads' next requests count as in use: a few KiB
  // that no message holds.
  const std::size_t allocatorCache = 16 * 1024;
  EXPECT_GE(charged + allocatorCache, heapGrowth) << count << " messages";
  EXPECT_LE(charged, 2 * heapGrowth) << count << " messages";
  consumers.closed.unlock();
  ASSERT_TRUE(server.received.waitForCount(count + 1 + count / 4));
}

INSTANTIATE_TEST_SUITE_P(Messages, MessageCharge,
                         ::testing::Values(ChargeCase{"Empty", 0}, ChargeCase{"WithinTheTextObject", 12},
                                           ChargeCase{"Short", 100}, ChargeCase{"Long", 4000}),
                         [](const ::testing::TestParamInfo<ChargeCase>& tested) { return std::string(tested.param.name); });

class PingTimeout : public WebsocketConnectionManagerTest, public ::testing::WithParamInterface<std::pair<long, bool>>
{
};

TEST_P(PingTimeout, BelowFiftyMillisecondsIsRaisedWithAWarning)
{
  WebsocketTestServer server(GetParam().first);
  WebSocket client = connectClient(server.port());
  proxyOf(server, client);

  EXPECT_EQ(GetParam().second, log.contains("Warning: Websocket Ping timeout of " + std::to_string(GetParam().first) +
                                            " ms is smaller 50 ms, value changed to 50 ms"));
}

INSTANTIATE_TEST_SUITE_P(Requested, PingTimeout,
                         ::testing::Values(std::make_pair(1L, true), std::make_pair(49L, true),
                                           std::make_pair(50L, false), std::make_pair(60000L, false)));

TEST(WebSocketProxyTest, ProxiesAreEqualExactlyWhenTheyShareOneSocket)
{
  WebsocketTestServer server;
  WebSocket a = connectClient(server.port());
  WebSocket b = connectClient(server.port());
  const WebSocketProxy first = proxyOf(server, a);
  const WebSocketProxy copy(first);
  const WebSocketProxy second = proxyOf(server, b);

  EXPECT_TRUE(first == copy);
  EXPECT_FALSE(first < copy || copy < first);
  EXPECT_FALSE(first == second);
  EXPECT_NE(first < second, second < first);
  EXPECT_TRUE(first == *copy.websocket());
  EXPECT_FALSE(first == *second.websocket());
}

TEST(WebSocketProxyTest, ProxyWithoutSocketHasDefaultAddressesAndRefusesToWrite)
{
  WebsocketConnectionManager manager;
  WebSocketProxy proxy(Poco::SharedPtr<WebSocket>(), &manager);

  EXPECT_EQ(Poco::Net::SocketAddress().toString(), proxy.address().toString());
  EXPECT_EQ(Poco::Net::SocketAddress().toString(), proxy.peerAddress().toString());
  EXPECT_THROW(proxy.write("x"), Poco::NullPointerException);
  EXPECT_FALSE(proxy.shutdown());
}

}  // namespace
}  // namespace Net
}  // namespace Zuno
