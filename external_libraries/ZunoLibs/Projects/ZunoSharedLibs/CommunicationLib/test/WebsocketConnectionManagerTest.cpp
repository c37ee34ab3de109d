#include "Websocket/WebsocketConnectionManager.h"

#include <memory>
#include <string>
#include <utility>

#include <Poco/Net/NetException.h>
#include <gtest/gtest.h>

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

// Each test case leaves the process-wide service locator empty, as it found it. What a real
// client sees end to end (PING and PONG, CLOSE, PONG time-out, a peer that does not read, idle
// CPU) is tested with python3-websockets in websocket_end_to_end_test.py.
class WebsocketConnectionManagerTest : public ::testing::Test
{
protected:
  ~WebsocketConnectionManagerTest() override { ApplicationServices::clear(); }

  Logging::testing::LogRecorder log;
};

TEST_F(WebsocketConnectionManagerTest, EveryDataFrameReachesTheConsumersWithItsOwnFlags)
{
  WebsocketTestServer server;
  WebSocket client = connectClient(server.port());
  const std::uint16_t port = localPort(client);

  client.sendFrame("one", 3, WebSocket::FRAME_OP_TEXT);
  client.sendFrame("two", 3, WebSocket::FRAME_OP_CONT);
  client.sendFrame("three", 5, WebSocket::FRAME_FLAG_FIN | WebSocket::FRAME_OP_CONT);

  ASSERT_TRUE(server.received.waitForCount(3));
  EXPECT_EQ((std::vector<ReceivedData>{{port, "one", 0x01}, {port, "two", 0x00}, {port, "three", 0x80}}),
            server.received.items());
}

TEST_F(WebsocketConnectionManagerTest, EmptyCloseFrameRemovesTheConnectionWithoutReason)
{
  WebsocketTestServer server;
  WebSocket client = connectClient(server.port());

  client.sendFrame(nullptr, 0, FIN_CLOSE);

  ASSERT_TRUE(server.closed.waitForCount(1));
  EXPECT_EQ((ClosedConnection{localPort(client), ""}), server.closed.items()[0]);
}

TEST_F(WebsocketConnectionManagerTest, PeerThatClosesItsSocketIsRemovedWithCycleTimeout)
{
  WebsocketTestServer server;
  WebSocket client = connectClient(server.port());
  const std::uint16_t port = localPort(client);

  client.close();

  ASSERT_TRUE(server.closed.waitForCount(1));
  EXPECT_EQ((ClosedConnection{port, "cycle timeout"}), server.closed.items()[0]);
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

TEST_F(WebsocketConnectionManagerTest, PeerThatSendsHalfAFrameIsRemovedAndTheOthersAreServed)
{
  WebsocketTestServer server;
  WebSocket other = connectClient(server.port());
  testing::RawClient client(server.port());

  client.send("\x81\x8A");  // the header of a masked text frame of 10 bytes, and nothing more

  ASSERT_TRUE(server.closed.waitForCount(1));
  EXPECT_EQ((ClosedConnection{localPort(client.socket()), "cycle timeout"}), server.closed.items()[0]);
  other.sendFrame("abc", 3, FIN_PING);
  EXPECT_EQ((Frame{"abc", FIN_PONG}), receiveFrame(other));
}

TEST_F(WebsocketConnectionManagerTest, FrameBeyondTheQueueBoundClosesTheConnectionWithItsReason)
{
  WebsocketTestServer server;
  WebSocket client = connectClient(server.port());

  proxyOf(server, client).write(std::string(WebsocketConnectionManager::MAX_QUEUED_BYTES + 1, 'x'));

  ASSERT_TRUE(server.closed.waitForCount(1));
  EXPECT_EQ((ClosedConnection{localPort(client), "send queue overflow"}), server.closed.items()[0]);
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
  EXPECT_TRUE(log.waitFor("Warning: Can not find ConnectionData for Websocket [::1]:"));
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
