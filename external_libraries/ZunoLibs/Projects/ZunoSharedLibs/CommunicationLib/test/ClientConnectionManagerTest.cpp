/*
 * Unit tests for ClientConnectionManager, which keeps one record per client socket address. A new
 * address is admitted under a total limit and a per-host limit, 200 and 64 by default. Each record
 * holds a software id that may be set once and then only confirmed. The client kind and id are
 * asked of the host through the OEMDispatcher held in the ApplicationServices locator. HostCalls
 * plays the host, answering through onRequest and recording each call. A host answer is cached in
 * the record, but a missing host callback makes getClientInfo ask again on every call.
 */
#include "ClientConnectionManager.h"

#include <cstring>
#include <string>

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "ApplicationServices/ApplicationServices.h"
#include "Logging/testing/LogRecorder.h"
#include "OEMInterface/OEMDispatcher.h"
#include "OEMInterface/testing/HostCalls.h"

namespace Zuno {
namespace Net {
namespace {

using Zuno::testing::LogRecorder;

// Builds a record from a Poco address string; bracketed IPv6 needs the brackets to carry a port.
// Every record gets server port 29700 so later checks can tell whether an update changed it.
ClientConnectionInformation client(const std::string& address, const std::string& swid = "")
{
  ClientConnectionInformation information;
  information.address = Poco::Net::SocketAddress(address);
  information.serverPort = 29700;
  information.swid = swid;
  return information;
}

class ClientConnectionManagerTest : public ::testing::Test
{
protected:
  void TearDown() override { ApplicationServices::clear(); }

  // A host dispatcher in the service locator; host answers the sync requests through onRequest.
  void registerDispatcher(bool withHost)
  {
    // With withHost false, a dispatcher exists but has no sync-request callback. The tests below
    // show that every client is then treated as SystemExternal.
    Poco::SharedPtr<OEMInterface::OEMDispatcher> dispatcher(new OEMInterface::OEMDispatcher());
    if (withHost)
    {
      dispatcher->registerCallback(CALLBACK_ID_SYNC_REQUEST, &host, OEMInterface::testing::HostCalls::syncRequest());
    }
    ApplicationServices::getLocator()->insert(&typeid(OEMInterface::OEMDispatcher), Poco::Any(dispatcher));
  }

  LogRecorder log;
  OEMInterface::testing::HostCalls host;
  // Members are built in declaration order, so the log recorder is already capturing when the
  // manager is constructed.
  ClientConnectionManager manager;
};

// A client on one of four hosts, so that the total limit is reached before any host's own.
ClientConnectionInformation spreadClient(int port)
{
  // Takes the host from port % 4 + 1. Port 1 gives fd00::2 and port 4 gives fd00::1. Two hundred
  // clients put 50 on each host, below the per-host limit of 64.
  return client("[fd00::" + std::to_string(port % 4 + 1) + "]:" + std::to_string(port));
}

TEST_F(ClientConnectionManagerTest, AdmitsUpToTheTotalLimitAndRefusesTheNextOne)
{
  EXPECT_EQ(200u, manager.getMaxConnectionCountTotal());
  for (int port = 1; port <= 200; ++port)
  {
    EXPECT_FALSE(manager.isMaxConnectionCountReached());
    ASSERT_TRUE(manager.addConnection(spreadClient(port)));
  }
  EXPECT_TRUE(manager.isMaxConnectionCountReached());
  log.clear();

  // The 201st distinct address is refused and logged as a total-limit refusal.
  EXPECT_FALSE(manager.addConnection(spreadClient(201)));
  EXPECT_TRUE(log.contains("Warning: ClientConnectionManager.addClient: reached maximum number of total connections"));
  // An address that is registered already is admitted without a new record.
  EXPECT_TRUE(manager.addConnection(spreadClient(200)));

  // Port 1 maps to fd00::2, so removing it frees one total slot. Port 201 then also lands on
  // fd00::2.
  manager.removeConnection(spreadClient(1).address);
  EXPECT_FALSE(manager.isMaxConnectionCountReached());
  EXPECT_TRUE(manager.addConnection(spreadClient(201)));
}

TEST_F(ClientConnectionManagerTest, OneHostAddressGetsAtMostThePerPeerLimitLoopbackIncluded)
{
  EXPECT_EQ(64u, manager.getMaxConnectionCountPerPeer());
  for (int port = 1; port <= 64; ++port)
  {
    ASSERT_TRUE(manager.addConnection(client("[::1]:" + std::to_string(port))));
  }
  log.clear();
  // The 65th address on ::1 hits the per-host limit while the total is only 64 of 200.
  EXPECT_FALSE(manager.addConnection(client("[::1]:65")));
  EXPECT_TRUE(log.contains("Warning: ClientConnectionManager.addClient: reached maximum number of connections of ::1"));
  EXPECT_FALSE(manager.isMaxConnectionCountReached());

  // Other hosts, and an address that is registered already, are still admitted.
  EXPECT_TRUE(manager.addConnection(client("[fd00::1]:65")));
  EXPECT_TRUE(manager.addConnection(client("[::1]:64")));
  // A refused connection leaves no record behind: closing one admits the next.
  manager.removeConnection(Poco::Net::SocketAddress("[::1]:65"));
  // Port 65 was refused earlier and has no record, so removing it frees nothing and port 66 is
  // still refused.
  EXPECT_FALSE(manager.addConnection(client("[::1]:66")));
  manager.removeConnection(Poco::Net::SocketAddress("[::1]:1"));
  EXPECT_TRUE(manager.addConnection(client("[::1]:66")));
  EXPECT_FALSE(manager.addConnection(client("[::1]:67")));

  // Raising only the per-peer limit to 200 lets a single loopback host fill the whole default
  // total.
  ClientConnectionManager::ConnectionLimits wider;
  wider.maxConnectionCountPerPeer = 200;
  ClientConnectionManager widened(wider);
  for (int port = 1; port <= 200; ++port)
  {
    ASSERT_TRUE(widened.addConnection(client("[::1]:" + std::to_string(port))));
  }
}

TEST_F(ClientConnectionManagerTest, IsReadyOnlyOnceAServerStarted)
{
  // A manager reports ready only after notifyServerHasBeenStarted has been called.
  EXPECT_FALSE(manager.isReadyForConnections());
  manager.notifyServerHasBeenStarted();
  EXPECT_TRUE(manager.isReadyForConnections());
}

TEST_F(ClientConnectionManagerTest, ASecondRecordOfAnAddressKeepsTheFirst)
{
  registerDispatcher(false);
  // The repeated add succeeds, but the stored swid stays "first".
  ASSERT_TRUE(manager.addConnection(client("[::1]:5000", "first")));
  ASSERT_TRUE(manager.addConnection(client("[::1]:5000", "second")));
  ClientConnectionInformation out;
  ASSERT_TRUE(manager.getClientInfo(Poco::Net::SocketAddress("[::1]:5000"), out));
  EXPECT_EQ("first", out.swid);
}

// One software id case: the swid already stored, the swid offered in the update, and whether the
// update is expected to succeed.
struct SwidCase
{
  std::string stored;
  std::string given;
  bool updated;
};

class SoftwareIdTest : public ClientConnectionManagerTest, public ::testing::WithParamInterface<SwidCase>
{
};

TEST_P(SoftwareIdTest, ASoftwareIdOnceSetCanOnlyBeConfirmed)
{
  registerDispatcher(false);
  const SwidCase& c = GetParam();
  ASSERT_TRUE(manager.addConnection(client("[::1]:5000", c.stored)));
  ClientConnectionInformation update = client("[::1]:5000", c.given);
  update.serverPort = 1234;
  log.clear();

  // The update carries server port 1234, so the checks below show that a refused update changes no
  // field of the record.
  EXPECT_EQ(c.updated, manager.updateClientData(update));

  ClientConnectionInformation out;
  ASSERT_TRUE(manager.getClientInfo(update.address, out));
  EXPECT_EQ(c.updated ? c.given : c.stored, out.swid);
  EXPECT_EQ(c.updated ? 1234 : 29700, out.serverPort);
  EXPECT_EQ(!c.updated, log.contains("Error: Unable to overwrite SWID! Deny update of connection info for [::1]:5000"));
}

// An empty stored swid may be set, and an equal one confirmed. A different value, or an empty one
// over a set value, is refused.
INSTANTIATE_TEST_SUITE_P(Updates, SoftwareIdTest,
                         ::testing::Values(SwidCase{"", "app", true}, SwidCase{"app", "app", true},
                                           SwidCase{"app", "other", false}, SwidCase{"app", "", false}));

TEST_F(ClientConnectionManagerTest, UnknownAddressesAreReportedAndChangeNothing)
{
  registerDispatcher(false);
  // On a miss, out is left untouched, as the kept swid shows.
  ClientConnectionInformation out = client("[::1]:7", "kept");
  EXPECT_FALSE(manager.getClientInfo(Poco::Net::SocketAddress("[::1]:5000"), out));
  EXPECT_EQ("kept", out.swid);
  EXPECT_TRUE(log.contains("Error: ClientConnectionManager.getClientInfo: client connection not found"));

  log.clear();
  EXPECT_FALSE(manager.updateClientData(client("[::1]:5000")));
  manager.removeConnection(Poco::Net::SocketAddress("[::1]:5000"));
  // Both updateClientData and removeConnection log the same debug line for an unknown address.
  EXPECT_EQ(2u, log.count("Debug: No connection information found."));
}

TEST_F(ClientConnectionManagerTest, WithoutHostCallbackEveryClientIsSystemExternalAndAskedAgainEachTime)
{
  registerDispatcher(false);
  ASSERT_TRUE(manager.addConnection(client("[::1]:5000")));
  ClientConnectionInformation out;
  for (int call = 0; call < 2; ++call)
  {
    ASSERT_TRUE(manager.getClientInfo(Poco::Net::SocketAddress("[::1]:5000"), out));
  }
  // With no host callback, the defaults are SystemExternal and id 0. The info line is logged
  // twice, so the host is asked on each getClientInfo call.
  EXPECT_EQ(SystemExternal, out.clientType);
  EXPECT_EQ(0u, out.clientId);
  EXPECT_EQ("0", out.clientIdText);
  EXPECT_EQ(2u, log.count("Info: ClientConnectionManager.getClientInfo: Received client info - [::1]:5000 - id 0, "
                          "type 5, srv port 29700"));
  EXPECT_TRUE(log.contains("Trace: ClientConnectionManager.requestClientData: Client is SystemExternal"));
}

TEST_F(ClientConnectionManagerTest, TheHostsAnswerIsStoredAndNotAskedForAgain)
{
  registerDispatcher(true);
  // The host's answer is written into the Zuno_Ifc_ClientData_t output buffer passed to onRequest.
  host.onRequest = [](void* output) {
    auto* data = static_cast<Zuno_Ifc_ClientData_t*>(output);
    data->clientType = Internal;
    data->clientId = 42;
  };
  ASSERT_TRUE(manager.addConnection(client("[::1]:5000")));
  ClientConnectionInformation out;
  ASSERT_TRUE(manager.getClientInfo(Poco::Net::SocketAddress("[::1]:5000"), out));
  ASSERT_TRUE(manager.getClientInfo(Poco::Net::SocketAddress("[::1]:5000"), out));

  // Two lookups made only one host call, so the answer was stored in the record. clientIdText is
  // the decimal text of the id, so 42 becomes "42".
  ASSERT_EQ(1u, host.calls().size());
  EXPECT_EQ(OEMInterface::REQUEST_GET_CLIENT_TYPE, host.calls()[0].type);
  EXPECT_EQ(Internal, out.clientType);
  EXPECT_EQ("42", out.clientIdText);
  EXPECT_TRUE(log.contains("Trace: ClientConnectionManager.requestClientData: Client is internal"));
  EXPECT_TRUE(log.contains("Trace: Client info: [::1]:5000 - id 42, type 1, srv port 29700"));
}

TEST_F(ClientConnectionManagerTest, TheHostIsToldTheClientAndServerPorts)
{
  registerDispatcher(true);
  Zuno_Ifc_PortTuple_t seen{};
  std::string seenHost;
  host.onRequest = [&](void*) {
    // Reads the port tuple the manager passed as input on the call just recorded. clientAddress is
    // copied into a string before the call returns.
    const auto* input = static_cast<const Zuno_Ifc_PortTuple_t*>(host.calls().back().input);
    seen = *input;
    seenHost = input->clientAddress;
  };
  // requestClientData is static, so it asks the host without any record in the manager.
  ClientConnectionManager::requestClientData(5000, "::1", 29700);
  EXPECT_EQ(5000, seen.clientPort);
  EXPECT_EQ(29700, seen.serverPort);
  EXPECT_EQ("::1", seenHost);
}

TEST_F(ClientConnectionManagerTest, AnUnknownClientKindFromTheHostIsRefusedAndTheRecordKept)
{
  registerDispatcher(true);
  // A client type the manager does not handle makes getClientInfo throw InvalidArgumentException.
  host.onRequest = [](void* output) { static_cast<Zuno_Ifc_ClientData_t*>(output)->clientType = 6; };
  ASSERT_TRUE(manager.addConnection(client("[::1]:5000")));
  ClientConnectionInformation out;
  EXPECT_THROW(manager.getClientInfo(Poco::Net::SocketAddress("[::1]:5000"), out), Poco::InvalidArgumentException);
  EXPECT_TRUE(log.contains("Debug: ClientConnectionManager.requestClientData: unhandled client type"));

  // Once the host no longer sends the unknown kind, the same address still resolves. So the failed
  // query left the record in place.
  host.onRequest = nullptr;
  ASSERT_TRUE(manager.getClientInfo(Poco::Net::SocketAddress("[::1]:5000"), out));
  EXPECT_EQ(SystemExternal, out.clientType);
}

TEST_F(ClientConnectionManagerTest, WithoutDispatcherTheHostCannotBeAsked)
{
  ASSERT_TRUE(manager.addConnection(client("[::1]:5000")));
  ClientConnectionInformation out;
  // Without a dispatcher in the locator, both the lookup and the static identification request
  // throw NotFoundException.
  EXPECT_THROW(manager.getClientInfo(Poco::Net::SocketAddress("[::1]:5000"), out), Poco::NotFoundException);
  EXPECT_THROW(ClientConnectionManager::requestClientDeviceIdentification(1, "::1", 2), Poco::NotFoundException);
}

TEST_F(ClientConnectionManagerTest, DeviceIdentificationIsTheHostsTextEvenWhenItFillsTheWholeBuffer)
{
  registerDispatcher(true);
  // A host that does not write to the buffer yields an empty identification.
  EXPECT_EQ("", ClientConnectionManager::requestClientDeviceIdentification(5000, "::1", 29700));

  host.onRequest = [](void* output) {
    auto* ident = static_cast<Zuno_Ifc_ClientDeviceIdent_t*>(output);
    // Fills the whole buffer with no terminating zero byte.
    std::memset(ident->buffer, 'd', ident->bufferSize);
  };
  // The result stops at the buffer's size of 1024 bytes even though no zero byte ends it.
  EXPECT_EQ(std::string(1024, 'd'), ClientConnectionManager::requestClientDeviceIdentification(5000, "::1", 29700));
}

}  // namespace
}  // namespace Net
}  // namespace Zuno
