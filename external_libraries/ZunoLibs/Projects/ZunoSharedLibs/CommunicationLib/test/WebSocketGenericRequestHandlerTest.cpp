/*
 * Tests how WebSocketGenericRequestHandler admits websocket upgrades. Against a real
 * WebsocketTestServer, the client kind the host reports decides whether a second websocket from
 * the same address is admitted while the first is open, and closing the first clears the way. With
 * FakeServerRequest and its fake response, the tests cover missing client information, a missing
 * manager, malformed handshakes and a host failing outside Poco; each is answered once, with an
 * error status and no keep-alive. The host is an OEMDispatcher put into the process-wide
 * ApplicationServices locator, and its sync request callback reports the kind. The fixture clears
 * the locator after each case and records log lines.
 */
#include "Websocket/WebSocketGenericRequestHandler.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ApplicationServices/ApplicationServices.h"
#include "ClientConnectionManager.h"
#include "CommunicationLib/testing/FakeServerExchange.h"
#include "Logging/testing/LogRecorder.h"
#include "OEMInterface/OEMDispatcher.h"
#include "CommunicationLib/testing/WebsocketTestKit.h"

namespace Zuno {
namespace Net {
namespace {

using testing::FakeServerRequest;

/// A host that reports every client as the kind given as its context, with id 7.
void reportClientKind(const void* context, std::uint32_t, const void*, void* output)
{
  // The context points at a std::uint32_t kind; the output is treated as the host's client data
  // record and gets that kind and id 7. The second and third arguments are not read.
  auto* data = static_cast<Zuno_Ifc_ClientData_t*>(output);
  data->clientType = *static_cast<const std::uint32_t*>(context);
  data->clientId = 7;
}

/// A host whose answer fails with an exception outside Poco's hierarchy.
void failToReportClientKind(const void*, std::uint32_t, const void*, void*)
{
  // std::runtime_error is not a Poco::Exception, so the case checks how a failure outside Poco's
  // hierarchy is answered.
  throw std::runtime_error("host gone");
}

using HostCallback = void (*)(const void*, std::uint32_t, const void*, void*);

/// A host dispatcher whose sync request callback (none without a context) answers the clients' kind.
void registerDispatcher(const void* context, HostCallback callback = &reportClientKind)
{
  // A new dispatcher per call; with a null context no callback is registered, so no client kind
  // can be learned.
  Poco::SharedPtr<OEMInterface::OEMDispatcher> dispatcher(new OEMInterface::OEMDispatcher());
  if (context != nullptr)
  {
    dispatcher->registerCallback(CALLBACK_ID_SYNC_REQUEST, context, reinterpret_cast<const void*>(callback));
  }
  ApplicationServices::getLocator()->insert(&typeid(OEMInterface::OEMDispatcher), Poco::Any(dispatcher));
}

/// The request's connection, known to the process's client connection manager with no kind yet.
void admitConnectionOf(const FakeServerRequest& request)
{
  // The connection is recorded with only its address, so its kind is still unset when the handler
  // asks.
  Poco::SharedPtr<ClientConnectionManager> connections(new ClientConnectionManager());
  ApplicationServices::getLocator()->insert(&typeid(ClientConnectionManager), Poco::Any(connections));
  ClientConnectionInformation client;
  client.address = request.clientAddress();
  connections->addConnection(client);
}

// Each case registers what it needs in the process-wide service locator and leaves it empty.
class WebSocketUpgradeTest : public ::testing::Test
{
protected:
  // Clearing the locator keeps one case's dispatcher or manager from reaching the next.
  ~WebSocketUpgradeTest() override { ApplicationServices::clear(); }

  Logging::testing::LogRecorder log;
};

struct KindCase
{
  // Becomes the suffix of the generated test name.
  const char* name;
  std::uint32_t kind;
  // The expected outcome for a second websocket from the same address.
  bool secondAdmitted;
};

class ClientKind : public WebSocketUpgradeTest, public ::testing::WithParamInterface<KindCase>
{
};

TEST_P(ClientKind, DecidesWhetherASecondWebsocketOnTheSamePortIsAdmitted)
{
  // GetParam keeps the parameter alive for the whole test, so the callback's pointer to kind stays
  // valid.
  registerDispatcher(&GetParam().kind);
  testing::WebsocketTestServer server;
  Poco::Net::WebSocket first = testing::connectClient(server.port());
  testing::proxyOf(server, first);

  // Connects from the same loopback address on a new port and keeps the raw reply, so the status
  // line can be checked.
  const testing::RawClient second(server.port());

  if (GetParam().secondAdmitted)
  {
    // find returning 0 means the reply begins with the 101 status line.
    EXPECT_EQ(0u, second.response().find("HTTP/1.1 101 ")) << second.response();
  }
  else
  {
    EXPECT_EQ(0u, second.response().find("HTTP/1.1 409 Dude, the highlander principle applies.. I warned you.\r\n"))
      << second.response();
    // The warning names the client by its address and the second socket's own port.
    EXPECT_TRUE(log.contains("Warning: [::1]:" + std::to_string(second.socket().address().port()) +
                             " already has an open websocket connection. Connection refused."));
  }
}

// The two internal kinds allow one websocket per address; container apps and external systems may
// open more.
INSTANTIATE_TEST_SUITE_P(Kinds, ClientKind,
                         ::testing::Values(KindCase{"Internal", Internal, false},
                                           KindCase{"InternalSuperuser", InternalSuperuser, false},
                                           KindCase{"ContainerApp", ContainerApp, true},
                                           KindCase{"SystemExternal", SystemExternal, true}),
                         [](const ::testing::TestParamInfo<KindCase>& tested) { return std::string(tested.param.name); });

TEST_F(WebSocketUpgradeTest, InternalClientMayOpenItsWebsocketAgainOnceTheFirstIsGone)
{
  const std::uint32_t internal = Internal;
  registerDispatcher(&internal);
  testing::WebsocketTestServer server;
  Poco::Net::WebSocket first = testing::connectClient(server.port());
  testing::proxyOf(server, first);

  first.shutdown();
  // waitForCount blocks until the server has seen one close; only then is the second client tried.
  ASSERT_TRUE(server.closed.waitForCount(1));

  // Told that its socket closed, the client is admitted at once, however late the thread that
  // upgraded the first connection finishes its request.
  const testing::RawClient second(server.port());
  EXPECT_EQ(0u, second.response().find("HTTP/1.1 101 ")) << second.response();
}

TEST_F(WebSocketUpgradeTest, UpgradeWithoutClientInformationOrManagerIsAnsweredWith500BeforeAnyHandshake)
{
  // No callback and no ClientConnectionManager are registered, so the handler finds no client
  // information.
  registerDispatcher(nullptr);
  WebsocketConnectionManager manager;
  FakeServerRequest request("GET", "/ws");
  request.set("Upgrade", "websocket");
  request.set("Connection", "Upgrade");
  request.set("Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ==");
  request.set("Sec-WebSocket-Version", "13");

  // The request is a complete upgrade, so the 500 comes from the missing information and not from
  // the handshake.
  WebSocketGenericRequestHandler::registerNewConnection(request, request.fakeResponse(), &manager);
  EXPECT_EQ(Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR, request.fakeResponse().getStatus());
  EXPECT_EQ(1, request.fakeResponse().sendCount());
  EXPECT_TRUE(log.contains("Error: Client connection information not available"));

  FakeServerRequest again("GET", "/ws");
  // A null manager is answered 500 too, with its own log line.
  WebSocketGenericRequestHandler::registerNewConnection(again, again.fakeResponse(), nullptr);
  EXPECT_EQ(Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR, again.fakeResponse().getStatus());
  EXPECT_TRUE(log.contains("Error: WebsocketConnectionManager not available"));
}

struct MalformedUpgrade
{
  const char* name;
  std::vector<std::pair<std::string, std::string>> headers;
  Poco::Net::HTTPResponse::HTTPStatus status;
};

class MalformedUpgradeTest : public WebSocketUpgradeTest, public ::testing::WithParamInterface<MalformedUpgrade>
{
};

// Poco refuses the handshake; the connection must not wait for its keep-alive to end.
TEST_P(MalformedUpgradeTest, IsAnsweredAtOnceAndTheConnectionClosed)
{
  registerDispatcher(nullptr);
  FakeServerRequest request("GET", "/ws");
  // Admitting the connection gets the handler past the client lookup, so the handshake itself is
  // what fails.
  admitConnectionOf(request);
  request.set("Upgrade", "websocket");
  for (const auto& header : GetParam().headers)
  {
    request.set(header.first, header.second);
  }
  WebsocketConnectionManager manager;

  WebSocketGenericRequestHandler::registerNewConnection(request, request.fakeResponse(), &manager);

  EXPECT_EQ(1, request.fakeResponse().sendCount());
  EXPECT_EQ(GetParam().status, request.fakeResponse().getStatus());
  // Keep-alive is off, so the connection closes instead of waiting for another request.
  EXPECT_FALSE(request.fakeResponse().getKeepAlive());
  // Only the 426 answer names the supported version 13; the 400 answers carry no such header.
  EXPECT_EQ(GetParam().status == Poco::Net::HTTPResponse::HTTP_UPGRADE_REQUIRED ? "13" : "",
            request.fakeResponse().get("Sec-WebSocket-Version", ""));
  EXPECT_TRUE(log.waitFor("Warning: WebSocketGenericRequestHandler: exception "));
}

// The first three lack the Connection header, the version or the key and get 400; version 8 gets
// 426.
INSTANTIATE_TEST_SUITE_P(
  Requests, MalformedUpgradeTest,
  ::testing::Values(
    MalformedUpgrade{"NoConnectionUpgrade", {}, Poco::Net::HTTPResponse::HTTP_BAD_REQUEST},
    MalformedUpgrade{"NoVersion", {{"Connection", "Upgrade"}, {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}},
                     Poco::Net::HTTPResponse::HTTP_BAD_REQUEST},
    MalformedUpgrade{"NoKey", {{"Connection", "Upgrade"}, {"Sec-WebSocket-Version", "13"}},
                     Poco::Net::HTTPResponse::HTTP_BAD_REQUEST},
    MalformedUpgrade{"OtherVersion",
                     {{"Connection", "Upgrade"}, {"Sec-WebSocket-Version", "8"}, {"Sec-WebSocket-Key", "x"}},
                     Poco::Net::HTTPResponse::HTTP_UPGRADE_REQUIRED}),
  [](const ::testing::TestParamInfo<MalformedUpgrade>& tested) { return std::string(tested.param.name); });

TEST_F(WebSocketUpgradeTest, AFailureOutsidePocoIsAnswered500AndTheConnectionClosed)
{
  // Any non-null context registers the callback; the failing callback ignores its value.
  const int context = 0;
  registerDispatcher(&context, &failToReportClientKind);
  FakeServerRequest request("GET", "/ws");
  admitConnectionOf(request);
  WebsocketConnectionManager manager;

  WebSocketGenericRequestHandler::registerNewConnection(request, request.fakeResponse(), &manager);

  EXPECT_EQ(1, request.fakeResponse().sendCount());
  EXPECT_EQ(Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR, request.fakeResponse().getStatus());
  EXPECT_FALSE(request.fakeResponse().getKeepAlive());
  // The runtime_error's own text is logged with the warning.
  EXPECT_TRUE(log.contains("Warning: WebSocketGenericRequestHandler: exception host gone"));
}

TEST(WebSocketGenericRequestHandlerTest, RefusesToBeBuiltWithoutManager)
{
  // A null manager is refused at construction with NullPointerException.
  EXPECT_THROW(WebSocketGenericRequestHandler(Poco::SharedPtr<WebsocketConnectionManager>()), Poco::NullPointerException);
}

}  // namespace
}  // namespace Net
}  // namespace Zuno
