#include "Websocket/WebsocketConnectionManager.h"

#include <sys/resource.h>

#include <memory>
#include <string>

#include <Poco/Net/NetException.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Thread.h>
#include <gtest/gtest.h>

#include "Logging/CompoundLogChannel.h"
#include "Logging/Log.h"
#include "Logging/testing/RecordingChannel.h"
#include "WebsocketTestKit.h"

namespace Zuno {
namespace Net {
namespace {

using Poco::Net::WebSocket;
using testing::ClosedConnection;
using testing::connectClient;
using testing::EventRecorder;
using testing::Frame;
using testing::receiveFrame;
using testing::ReceivedData;
using testing::UpgradeServer;

const int FIN_TEXT = WebSocket::FRAME_FLAG_FIN | WebSocket::FRAME_OP_TEXT;
const int FIN_PING = WebSocket::FRAME_FLAG_FIN | WebSocket::FRAME_OP_PING;
const int FIN_PONG = WebSocket::FRAME_FLAG_FIN | WebSocket::FRAME_OP_PONG;
const int FIN_CLOSE = WebSocket::FRAME_FLAG_FIN | WebSocket::FRAME_OP_CLOSE;

std::uint16_t localPort(const WebSocket& socket)
{
  return socket.address().port();
}

class WebsocketConnectionManagerTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Logging::Log::SetLogLevel(Poco::Message::PRIO_TRACE, "");
    Logging::Log::GetCompoundLogChannel()->addChannel(log);
  }

  Poco::AutoPtr<Logging::testing::RecordingChannel> log{new Logging::testing::RecordingChannel()};
  WebsocketConnectionManager manager;
  EventRecorder events{manager, manager};
};

class PingPayload : public WebsocketConnectionManagerTest, public ::testing::WithParamInterface<std::string>
{
};

TEST_P(PingPayload, IsAnsweredByAPongOfTheSamePayload)
{
  UpgradeServer server(manager);
  WebSocket client = connectClient(server.port());

  client.sendFrame(GetParam().data(), static_cast<int>(GetParam().size()), FIN_PING);

  EXPECT_EQ((Frame{GetParam(), FIN_PONG}), receiveFrame(client));
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutData, PingPayload, ::testing::Values(std::string("abc"), std::string()));

TEST_F(WebsocketConnectionManagerTest, EveryDataFrameReachesTheConsumersWithItsOwnFlags)
{
  UpgradeServer server(manager);
  WebSocket client = connectClient(server.port());
  const std::uint16_t port = localPort(client);

  client.sendFrame("one", 3, WebSocket::FRAME_OP_TEXT);
  client.sendFrame("two", 3, WebSocket::FRAME_OP_CONT);
  client.sendFrame("three", 5, WebSocket::FRAME_FLAG_FIN | WebSocket::FRAME_OP_CONT);

  ASSERT_TRUE(events.received.waitForCount(3));
  EXPECT_EQ((std::vector<ReceivedData>{{port, "one", 0x01}, {port, "two", 0x00}, {port, "three", 0x80}}),
            events.received.items());
}

TEST_F(WebsocketConnectionManagerTest, CloseFrameWithAStatusIsAnsweredAndRemovesTheConnection)
{
  UpgradeServer server(manager);
  WebSocket client = connectClient(server.port());

  client.shutdown();  // a CLOSE frame with status 1000

  EXPECT_EQ(FIN_CLOSE, receiveFrame(client).flags);
  ASSERT_TRUE(events.closed.waitForCount(1));
  EXPECT_EQ((ClosedConnection{localPort(client), "normal shutdown"}), events.closed.items()[0]);
}

TEST_F(WebsocketConnectionManagerTest, EmptyCloseFrameRemovesTheConnectionWithoutReason)
{
  UpgradeServer server(manager);
  WebSocket client = connectClient(server.port());

  client.sendFrame(nullptr, 0, FIN_CLOSE);

  ASSERT_TRUE(events.closed.waitForCount(1));
  EXPECT_EQ((ClosedConnection{localPort(client), ""}), events.closed.items()[0]);
}

TEST_F(WebsocketConnectionManagerTest, PeerThatClosesItsSocketIsRemovedWithCycleTimeout)
{
  UpgradeServer server(manager);
  WebSocket client = connectClient(server.port());
  const std::uint16_t port = localPort(client);

  client.close();

  ASSERT_TRUE(events.closed.waitForCount(1));
  EXPECT_EQ((ClosedConnection{port, "cycle timeout"}), events.closed.items()[0]);
}

TEST_F(WebsocketConnectionManagerTest, SilentPeerIsPingedTwiceThenRemovedWithPongTimeout)
{
  UpgradeServer server(manager, 50);
  WebSocket client = connectClient(server.port());

  EXPECT_EQ((Frame{"", FIN_PING}), receiveFrame(client));
  EXPECT_EQ((Frame{"", FIN_PING}), receiveFrame(client));
  EXPECT_EQ(FIN_CLOSE, receiveFrame(client).flags);
  ASSERT_TRUE(events.closed.waitForCount(1));
  EXPECT_EQ((ClosedConnection{localPort(client), "PONG timeout"}), events.closed.items()[0]);
  EXPECT_TRUE(log->waitForText("Error: Close Websocket [::1]:" + std::to_string(localPort(client)) + " because of timeout."));
}

TEST_F(WebsocketConnectionManagerTest, PeerThatAnswersEveryPingIsKept)
{
  UpgradeServer server(manager, 50);
  WebSocket client = connectClient(server.port());

  for (int i = 0; i < 5; ++i)
  {
    ASSERT_EQ((Frame{"", FIN_PING}), receiveFrame(client));
    client.sendFrame(nullptr, 0, FIN_PONG);
  }

  EXPECT_TRUE(events.closed.items().empty());
}

TEST_F(WebsocketConnectionManagerTest, PeerThatSendsHalfAFrameIsRemovedAndTheOthersAreServed)
{
  UpgradeServer server(manager);
  WebSocket other = connectClient(server.port());
  testing::RawClient client(server.port());
  server.proxyOf(client.port());
  const std::uint16_t port = client.port();

  client.send("\x81\x8A");  // the header of a masked text frame of 10 bytes, and nothing more

  ASSERT_TRUE(events.closed.waitForCount(1));
  EXPECT_EQ((ClosedConnection{port, "cycle timeout"}), events.closed.items()[0]);
  other.sendFrame("abc", 3, FIN_PING);
  EXPECT_EQ((Frame{"abc", FIN_PONG}), receiveFrame(other));
}

TEST_F(WebsocketConnectionManagerTest, PeerThatNeverReadsIsDroppedAndTheOthersAreServed)
{
  UpgradeServer server(manager);
  WebSocket stalled = connectClient(server.port());
  WebSocket reader = connectClient(server.port());
  WebSocketProxy stalledProxy = server.proxyOf(stalled);
  WebSocketProxy readerProxy = server.proxyOf(reader);

  const std::string chunk(100 * 1024, 'x');
  for (int i = 0; i < 100; ++i)  // 10 MB
  {
    stalledProxy.write(chunk);
  }
  readerProxy.write("still served");

  EXPECT_EQ((Frame{"still served", FIN_TEXT}), receiveFrame(reader));
  ASSERT_TRUE(events.closed.waitForCount(1));
  const ClosedConnection closed = events.closed.items()[0];
  EXPECT_EQ(localPort(stalled), closed.peerPort);
  // Either the queue overflowed or the blocked write timed out: both end the connection.
  EXPECT_TRUE(closed.reason == "send queue overflow" || closed.reason.empty()) << closed.reason;
  readerProxy.write("and again");
  EXPECT_EQ((Frame{"and again", FIN_TEXT}), receiveFrame(reader));
  EXPECT_EQ(1u, events.closed.items().size());
}

TEST_F(WebsocketConnectionManagerTest, FrameBeyondTheQueueBoundClosesTheConnectionWithItsReason)
{
  UpgradeServer server(manager);
  WebSocket client = connectClient(server.port());

  server.proxyOf(client).write(std::string(WebsocketConnectionManager::MAX_QUEUED_BYTES + 1, 'x'));

  ASSERT_TRUE(events.closed.waitForCount(1));
  EXPECT_EQ((ClosedConnection{localPort(client), "send queue overflow"}), events.closed.items()[0]);
}

TEST_F(WebsocketConnectionManagerTest, FramesWrittenInARowArriveInCallOrder)
{
  UpgradeServer server(manager);
  WebSocket client = connectClient(server.port());
  WebSocketProxy proxy = server.proxyOf(client);

  for (const char* text : {"1", "2", "3", "4", "5"})
  {
    proxy.write(text);
  }

  for (const char* text : {"1", "2", "3", "4", "5"})
  {
    EXPECT_EQ((Frame{text, FIN_TEXT}), receiveFrame(client));
  }
}

TEST_F(WebsocketConnectionManagerTest, SecondRegistrationOfASocketIsRefusedAndKeepsTheFirst)
{
  UpgradeServer server(manager);
  WebSocket client = connectClient(server.port());
  Poco::SharedPtr<WebSocket> registered = server.proxyOf(client).websocket();

  EXPECT_THROW(manager.addConnection(registered, 0), Poco::Net::ConnectionRefusedException);

  client.sendFrame("x", 1, FIN_PING);
  EXPECT_EQ((Frame{"x", FIN_PONG}), receiveFrame(client));
  EXPECT_TRUE(events.closed.items().empty());
}

TEST_F(WebsocketConnectionManagerTest, ShutDownConnectionGetsACloseFrameAndLaterWritesAreDropped)
{
  UpgradeServer server(manager);
  WebSocket client = connectClient(server.port());
  WebSocketProxy proxy = server.proxyOf(client);

  EXPECT_TRUE(proxy.shutdown());
  EXPECT_FALSE(proxy.shutdown());

  EXPECT_EQ(FIN_CLOSE, receiveFrame(client).flags);
  EXPECT_EQ((std::vector<ClosedConnection>{{localPort(client), "normal shutdown"}}), events.closed.items());
  proxy.write("too late");
  EXPECT_TRUE(log->waitForText("Warning: Can not find ConnectionData for Websocket [::1]:"));
}

TEST_F(WebsocketConnectionManagerTest, IdleConnectionCostsNoCpuAfterAFrameWasSent)
{
  UpgradeServer server(manager);
  WebSocket client = connectClient(server.port());
  server.proxyOf(client).write("one frame");
  ASSERT_EQ((Frame{"one frame", FIN_TEXT}), receiveFrame(client));

  auto cpuSeconds = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  };
  const double before = cpuSeconds();
  Poco::Thread::sleep(3000);  // the measuring window, not a wait for an event
  EXPECT_LT(cpuSeconds() - before, 0.1);
}

TEST(WebsocketConnectionManagerLifetimeTest, DestroyingTheManagerClosesEveryConnectionWithNormalShutdown)
{
  auto manager = std::make_unique<WebsocketConnectionManager>();
  struct Listener
  {
    testing::Recorder<std::string> reasons;
    void onClosed(const void*, const WebsocketEventPayload& payload) { reasons.add(payload.reason); }
  } listener;
  manager->socketClosedEvent += Poco::delegate(&listener, &Listener::onClosed);
  auto server = std::make_unique<UpgradeServer>(*manager);
  WebSocket first = connectClient(server->port());
  WebSocket second = connectClient(server->port());
  server->proxyOf(first);
  server->proxyOf(second);

  manager.reset();

  EXPECT_EQ(FIN_CLOSE, receiveFrame(first).flags);
  EXPECT_EQ(FIN_CLOSE, receiveFrame(second).flags);
  EXPECT_EQ((std::vector<std::string>{"normal shutdown", "normal shutdown"}), listener.reasons.items());
}

class PingTimeout : public WebsocketConnectionManagerTest, public ::testing::WithParamInterface<std::pair<long, bool>>
{
};

TEST_P(PingTimeout, BelowFiftyMillisecondsIsRaisedWithAWarning)
{
  UpgradeServer server(manager, GetParam().first);
  WebSocket client = connectClient(server.port());
  server.proxyOf(client);

  const std::string warning = "Warning: Websocket Ping timeout of " + std::to_string(GetParam().first) +
                              " ms is smaller 50 ms, value changed to 50 ms";
  bool warned = false;
  for (const std::string& line : log->texts())
  {
    warned = warned || line.find(warning) != std::string::npos;
  }
  EXPECT_EQ(GetParam().second, warned);
}

INSTANTIATE_TEST_SUITE_P(Requested, PingTimeout,
                         ::testing::Values(std::make_pair(1L, true), std::make_pair(49L, true),
                                           std::make_pair(50L, false), std::make_pair(0L, false)));

TEST(WebSocketProxyTest, ProxiesAreEqualExactlyWhenTheyShareOneSocket)
{
  WebsocketConnectionManager manager;
  UpgradeServer server(manager);
  WebSocket a = connectClient(server.port());
  WebSocket b = connectClient(server.port());
  const WebSocketProxy first = server.proxyOf(a);
  const WebSocketProxy copy(first);
  const WebSocketProxy second = server.proxyOf(b);

  EXPECT_TRUE(first == copy);
  EXPECT_FALSE(first < copy || copy < first);
  EXPECT_FALSE(first == second);
  EXPECT_NE(first < second, second < first);
  EXPECT_FALSE(first == *second.websocket());
  EXPECT_TRUE(first == *copy.websocket());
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
