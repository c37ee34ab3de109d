/*
 * Tests ServerSocket listening on the IPv6 loopback together with a ClientConnectionManager.
 * Accepting registers the client and closing unregisters it. Accepting before the server is
 * reported started, or past the connection limit, refuses and closes the client. A wait for a
 * connection ends only with a connection or after stopAccepting, a ReceiveDeadline caps reads, and
 * bind or missing-manager failures throw. The fixture puts an empty OEMDispatcher into the
 * ApplicationServices locator, builds a manager, a RecordingServerSocketImpl and a ServerSocket,
 * and clears the locator afterwards. A LogRecorder captures the lines checked, and cases that
 * expect an accept first call notifyServerHasBeenStarted.
 */
#include "ServerSocket.h"

#include <future>
#include <memory>
#include <vector>

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/StreamSocket.h>
#include <gtest/gtest.h>

#include "ApplicationServices/ApplicationServices.h"
#include "ClientConnectionManager.h"
#include "Logging/testing/LogRecorder.h"
#include "OEMInterface/OEMDispatcher.h"
#include "ServerSocketImpl.h"

namespace Zuno {
namespace Net {
namespace {

using Zuno::testing::LogRecorder;

// Keeps what the accept prepared for each connection it hands to the manager.
class RecordingServerSocketImpl : public ServerSocketImpl
{
public:
  // Sets the mark to 7 before the base runs, so the 0 recorded afterwards shows that the base
  // writes it; the copy is taken after the base filled in address, port and type.
  ServerSocketImpl* createConnectionSocket(int descriptor, ClientConnectionInformation& information) const override
  {
    information.connectionMark = 7;  // the base resets it
    ServerSocketImpl* connection = ServerSocketImpl::createConnectionSocket(descriptor, information);
    prepared.push_back(information);
    return connection;
  }
  // Mutable because the override is const; one entry per accepted connection.
  mutable std::vector<ClientConnectionInformation> prepared;
};

class ServerSocketTest : public ::testing::Test
{
protected:
  ServerSocketTest()
  {
    // The manager asks the (empty) host when a record is read.
    ApplicationServices::getLocator()->insert(&typeid(OEMInterface::OEMDispatcher),
                                              Poco::Any(Poco::SharedPtr<OEMInterface::OEMDispatcher>(new OEMInterface::OEMDispatcher())));
    listen(200);
  }
  ~ServerSocketTest() override { ApplicationServices::clear(); }

  // Each call builds a new manager, implementation and server; port 0 lets the system pick a free
  // port, read later through address(). Calling it again, as the limit case does, replaces what
  // the constructor set up.
  void listen(std::uint32_t limit)
  {
    ClientConnectionManager::ConnectionLimits limits;
    limits.maxConnectionCountTotal = limit;
    manager = new ClientConnectionManager(limits);
    implementation = new RecordingServerSocketImpl();
    listening.reset(new ServerSocket(implementation));
    listening->init(manager, "::1", 0, 64);
  }

  Poco::Net::StreamSocket connectClient() { return Poco::Net::StreamSocket(listening->address()); }

  bool isRegistered(const Poco::Net::SocketAddress& address)
  {
    ClientConnectionInformation out;
    return manager->getClientInfo(address, out);
  }

  // True when the peer closed the connection (end of stream or reset).
  static bool closedByServer(Poco::Net::StreamSocket& client)
  {
    // Ten seconds bound the wait, so a server that keeps the connection open makes the read throw
    // instead of hanging.
    client.setReceiveTimeout(Poco::Timespan(10, 0));
    char byte = 0;
    try
    {
      // Zero bytes is an orderly close by the server; a reset arrives as the exception below.
      return client.receiveBytes(&byte, 1) == 0;
    }
    catch (const Poco::Net::ConnectionResetException&)
    {
      return true;
    }
  }

  LogRecorder log;
  Poco::SharedPtr<ClientConnectionManager> manager;
  // Kept to reach the recorded connections and stopAccepting.
  RecordingServerSocketImpl* implementation = nullptr;
  std::unique_ptr<ServerSocket> listening;
};

TEST_F(ServerSocketTest, ALoopbackConnectionIsRecordedAsLocalUntilItCloses)
{
  manager->notifyServerHasBeenStarted();
  Poco::Net::StreamSocket client = connectClient();
  Poco::Net::SocketAddress clientAddress;
  Poco::Net::StreamSocket connection = listening->acceptConnection(clientAddress);

  EXPECT_EQ(client.address(), clientAddress);
  EXPECT_EQ(client.address(), connection.peerAddress());
  ASSERT_EQ(1u, implementation->prepared.size());
  const ClientConnectionInformation& prepared = implementation->prepared[0];
  EXPECT_EQ(clientAddress, prepared.address);
  EXPECT_EQ(listening->address().port(), prepared.serverPort);
  EXPECT_EQ(Unknown, prepared.clientType);
  EXPECT_EQ("", prepared.clientIdText);
  EXPECT_EQ(0u, prepared.connectionMark);
  EXPECT_TRUE(log.contains("Debug: New connection from " + clientAddress.toString() + " to " + listening->address().toString() + ""));
  EXPECT_TRUE(isRegistered(clientAddress));

  log.clear();
  // The second close must not remove the record again: the removal trace appears exactly once.
  connection.close();
  connection.close();
  EXPECT_FALSE(isRegistered(clientAddress));
  EXPECT_EQ(1u, log.count("Trace: ClientConnectionManager::removeConnection"));
}

TEST_F(ServerSocketTest, AConnectionItsPeerHasResetClosesWithADebugLineOnly)
{
  manager->notifyServerHasBeenStarted();
  Poco::Net::StreamSocket client = connectClient();
  Poco::Net::SocketAddress clientAddress;
  Poco::Net::StreamSocket connection = listening->acceptConnection(clientAddress);
  // Linger on with zero time makes close send a reset instead of an orderly end.
  client.setLinger(true, 0);
  client.close();  // a reset
  // Waits until the reset has reached the server side before that side is closed.
  ASSERT_TRUE(connection.poll(Poco::Timespan(10, 0), Poco::Net::Socket::SELECT_READ));

  log.clear();
  connection.close();

  // The failing shutdown is logged at Debug only, with no Info line, and the record is still
  // removed.
  EXPECT_TRUE(log.contains("Debug: ServerSocketImpl: shutdown caught \"Net Exception - Socket is not connected\" "
                           "(Socket probably already invalid.)"));
  for (const std::string& line : log.lines())
  {
    EXPECT_EQ(std::string::npos, line.find("Info: ")) << line;
  }
  EXPECT_FALSE(isRegistered(clientAddress));
}

TEST_F(ServerSocketTest, TheWaitForAConnectionEndsWithAConnectionOrWhenAcceptingStopsNeverByItsTimeout)
{
  // However short the time-out asked for, the wait ends only with a connection.
  auto waiting = std::async(std::launch::async, [this] {
    // The 1-microsecond time-out is not honoured: the future becomes ready only when the client
    // below connects.
    return listening->poll(Poco::Timespan(0, 1), Poco::Net::Socket::SELECT_READ);
  });
  Poco::Net::StreamSocket client = connectClient();
  EXPECT_TRUE(waiting.get());

  // After stopAccepting every wait ends at once, also one that began before it.
  Poco::Net::SocketAddress clientAddress;
  manager->notifyServerHasBeenStarted();
  // Accepts the pending client so the next wait has nothing ready.
  listening->acceptConnection(clientAddress);
  waiting = std::async(std::launch::async, [this] {
    return listening->poll(Poco::Timespan(3600, 0), Poco::Net::Socket::SELECT_READ);
  });
  // Ends the hour-long wait that began before it, with false.
  implementation->stopAccepting();
  EXPECT_FALSE(waiting.get());
  Poco::Net::StreamSocket another = connectClient();
  // Even with a new client pending, a wait after stopAccepting reports nothing.
  EXPECT_FALSE(listening->poll(Poco::Timespan(3600, 0), Poco::Net::Socket::SELECT_READ));
}

TEST_F(ServerSocketTest, BeforeAnyServerStartedConnectionsAreClosedAtOnceWithoutRecord)
{
  // notifyServerHasBeenStarted is not called, so the accept refuses, closes the client and records
  // nothing.
  Poco::Net::StreamSocket client = connectClient();
  Poco::Net::SocketAddress clientAddress;
  try
  {
    listening->acceptConnection(clientAddress);
    FAIL() << "accepted";
  }
  catch (const Poco::Net::ConnectionRefusedException& refused)
  {
    EXPECT_EQ("Not ready for connections yet.", refused.message());
  }
  EXPECT_TRUE(closedByServer(client));
  EXPECT_FALSE(isRegistered(client.address()));
}

TEST_F(ServerSocketTest, AtTheLimitNewConnectionsAreRefusedUntilOneCloses)
{
  // Replaces the fixture's server with one that allows a single connection.
  listen(1);
  manager->notifyServerHasBeenStarted();

  Poco::Net::StreamSocket first = connectClient();
  Poco::Net::SocketAddress address;
  Poco::Net::StreamSocket admitted = listening->acceptConnection(address);

  Poco::Net::StreamSocket second = connectClient();
  try
  {
    listening->acceptConnection(address);
    FAIL() << "accepted";
  }
  catch (const Poco::Net::ConnectionRefusedException& refused)
  {
    EXPECT_EQ("Socket limit reached.", refused.message());
  }
  EXPECT_TRUE(log.contains("Error: Socket limit reached, no connections accepted anymore."));
  EXPECT_TRUE(closedByServer(second));

  // Closing the admitted connection frees the one slot, so the third client is accepted and its
  // address returned.
  admitted.close();
  Poco::Net::StreamSocket third = connectClient();
  EXPECT_NO_THROW(listening->acceptConnection(address));
  EXPECT_EQ(third.address(), address);
}

TEST_F(ServerSocketTest, NoReadOrWaitForInputLastsPastTheReceiveDeadline)
{
  manager->notifyServerHasBeenStarted();
  Poco::Net::StreamSocket client = connectClient();
  Poco::Net::SocketAddress address;
  Poco::Net::StreamSocket connection = listening->acceptConnection(address);
  char buffer[4] = {};
  client.sendBytes("a", 1);
  {
    // The deadline lies 200000 microseconds ahead and binds only while this object lives.
    const ReceiveDeadline deadline(connection.impl(), Poco::Timespan(0, 200000));
    EXPECT_EQ(1, connection.receiveBytes(buffer, sizeof(buffer))) << "input already there is read";
    // Ends at the deadline, not after the minute it was asked to wait.
    EXPECT_FALSE(connection.poll(Poco::Timespan(60, 0), Poco::Net::Socket::SELECT_READ));
    // Past the deadline a read throws TimeoutException rather than blocking.
    EXPECT_THROW(connection.receiveBytes(buffer, sizeof(buffer)), Poco::TimeoutException);
  }
  // Without a deadline a read waits for the input.
  client.sendBytes("b", 1);
  // The deadline's scope has ended, so this read blocks until 'b' arrives.
  EXPECT_EQ(1, connection.receiveBytes(buffer, sizeof(buffer)));
  EXPECT_EQ('b', buffer[0]);
}

TEST_F(ServerSocketTest, ASecondServerCannotListenOnTheSamePort)
{
  // Binding the port the fixture's server already holds fails.
  EXPECT_THROW(ServerSocket(manager, "::1", listening->address().port(), 64), Poco::Net::NetException);
}

TEST_F(ServerSocketTest, AcceptingNeedsAManager)
{
  // A null manager is accepted at construction; only accepting, which needs it, throws.
  ServerSocket unmanaged(Poco::SharedPtr<ClientConnectionManager>(), "::1", 0, 64);
  Poco::Net::StreamSocket client(unmanaged.address());
  Poco::Net::SocketAddress address;
  EXPECT_THROW(unmanaged.acceptConnection(address), Poco::NullPointerException);
}

}  // namespace
}  // namespace Net
}  // namespace Zuno
