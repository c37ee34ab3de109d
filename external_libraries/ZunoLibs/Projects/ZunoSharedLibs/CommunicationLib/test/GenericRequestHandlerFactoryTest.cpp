/*
 * Checks how the request handler factory chooses between a plain HTTP handler and a websocket
 * handler, and what it logs and records for each request. The fixture puts an OEM dispatcher and a
 * client connection manager into the process-wide locator, and the manager holds one record for
 * the fake request's client. Each case passes a FakeServerRequest to createRequestHandler and then
 * checks the handler's type, the log or the stored SWID. Only the cases that need it register the
 * websocket connection manager, so its absence can be tested.
 */
#include "GenericRequestHandlerFactory.h"

#include <memory>
#include <string>

#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <gtest/gtest.h>

#include "ApplicationServices/ApplicationServices.h"
#include "ClientConnectionManager.h"
#include "CommunicationLib/testing/FakeServerExchange.h"
#include "Logging/testing/LogRecorder.h"
#include "OEMInterface/OEMDispatcher.h"
#include "Websocket/WebSocketGenericRequestHandler.h"
#include "Websocket/WebsocketConnectionManager.h"

namespace Zuno {
namespace Net {
namespace {

using testing::FakeServerRequest;

class HttpHandler : public Poco::Net::HTTPRequestHandler
{
public:
  void handleRequest(Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse&) override {}
};

// Only the plain HTTP handler is supplied here; the websocket handler the tests also see comes
// from the inherited createRequestHandler.
class Factory : public RequestHandlerFactoryBase
{
public:
  Poco::Net::HTTPRequestHandler* createHttpRequestHandler() override { return new HttpHandler(); }
};

enum class Handler
{
  Http,
  Websocket
};

// Each case registers what it needs in the process-wide service locator and leaves it empty.
class RequestHandlerFactoryTest : public ::testing::Test
{
protected:
  ~RequestHandlerFactoryTest() override { ApplicationServices::clear(); }

  RequestHandlerFactoryTest()
  {
    ApplicationServices::getLocator()->insert(&typeid(OEMInterface::OEMDispatcher),
                                              Poco::Any(Poco::SharedPtr<OEMInterface::OEMDispatcher>(new OEMInterface::OEMDispatcher())));
    ApplicationServices::getLocator()->insert(&typeid(ClientConnectionManager), Poco::Any(connections));
    // The record for the request's client address, with server port 29700, is what the logged
    // request line shows as its target and what the SWID cases update.
    ClientConnectionInformation client;
    client.address = request.clientAddress();
    client.serverPort = 29700;
    connections->addConnection(client);
  }

  void registerWebsocketManager()
  {
    ApplicationServices::getLocator()->insert(
      &typeid(WebsocketConnectionManager), Poco::Any(Poco::SharedPtr<WebsocketConnectionManager>(new WebsocketConnectionManager())));
  }

  // The handler is owned here and deleted on return; only its dynamic type is reported,
  // WebSocketGenericRequestHandler as Websocket and anything else as Http.
  Handler handlerOf(const FakeServerRequest& exchange)
  {
    std::unique_ptr<Poco::Net::HTTPRequestHandler> handler(factory.createRequestHandler(exchange));
    return dynamic_cast<WebSocketGenericRequestHandler*>(handler.get()) != nullptr ? Handler::Websocket : Handler::Http;
  }

  // The result of getClientInfo is not checked, so a missing record yields the swid of a
  // default-constructed ClientConnectionInformation.
  std::string swid()
  {
    ClientConnectionInformation information;
    connections->getClientInfo(request.clientAddress(), information);
    return information.swid;
  }

  // Declared first, so it is recording before the constructor body registers anything and is
  // destroyed after every other member.
  Logging::testing::LogRecorder log;
  Poco::SharedPtr<ClientConnectionManager> connections{new ClientConnectionManager()};
  FakeServerRequest request{"GET", "/api/v1/svc/res?x=1"};
  Factory factory;
};

// One row of the parameterised test; a null field means the request carries no Upgrade header at
// all.
struct UpgradeCase
{
  const char* name;
  const char* field;
  const char* value;
  Handler handler;
};

class UpgradeHeader : public RequestHandlerFactoryTest, public ::testing::WithParamInterface<UpgradeCase>
{
};

TEST_P(UpgradeHeader, ChoosesTheHandler)
{
  registerWebsocketManager();
  if (GetParam().field != nullptr)
  {
    request.set(GetParam().field, GetParam().value);
  }

  EXPECT_EQ(GetParam().handler, handlerOf(request));
}

// Header name and value match in any letter case, but a list with a second token or an empty value
// keeps the plain handler; each test is named after its row's name.
INSTANTIATE_TEST_SUITE_P(
  Requests, UpgradeHeader,
  ::testing::Values(UpgradeCase{"Websocket", "Upgrade", "websocket", Handler::Websocket},
                    UpgradeCase{"NamesAndValuesInAnyCase", "upgrade", "WebSocket", Handler::Websocket},
                    UpgradeCase{"SecondToken", "Upgrade", "websocket, h2c", Handler::Http},
                    UpgradeCase{"EmptyValue", "Upgrade", "", Handler::Http},
                    UpgradeCase{"NoUpgrade", nullptr, nullptr, Handler::Http}),
  [](const ::testing::TestParamInfo<UpgradeCase>& tested) { return std::string(tested.param.name); });

TEST_F(RequestHandlerFactoryTest, UpgradeWithoutWebsocketManagerFailsAndTheNextOneAsksAgain)
{
  request.set("Upgrade", "websocket");

  try
  {
    // With no websocket manager in the locator, an upgrade request throws
    // Poco::NullPointerException rather than falling back to HTTP.
    handlerOf(request);
    FAIL() << "no exception";
  }
  catch (const Poco::NullPointerException& e)
  {
    EXPECT_EQ("WebsocketConnectionManager is not available!", e.message());
  }

  // The manager is looked up for each upgrade request: the factory was built before this
  // registration, yet the next call now gets a websocket handler.
  registerWebsocketManager();
  EXPECT_EQ(Handler::Websocket, handlerOf(request));
}

TEST_F(RequestHandlerFactoryTest, RequestIsLoggedWithConfidentialHeaderValuesRedacted)
{
  request.set("Authorization", "Bearer secret");
  request.set("Accept", "application/json");

  EXPECT_EQ(Handler::Http, handlerOf(request));

  // The request line names client and server as address:port, with the server port taken from the
  // connection record made in the constructor.
  EXPECT_TRUE(log.contains("Info: HTTP Request [::1]:50000 > [::1]:29700: GET /api/v1/svc/res?x=1 HTTP/1.1"));
  // Header values are logged at Trace level; the Authorization value is replaced, while Accept is
  // shown as sent.
  EXPECT_TRUE(log.contains("Trace: Authorization: <redacted>"));
  EXPECT_TRUE(log.contains("Trace: Accept: application/json"));
}

TEST_F(RequestHandlerFactoryTest, SoftwareIdIsRecordedOnceAndAnotherOneIsRefusedButHandled)
{
  request.set("x-swid", "first");
  EXPECT_EQ(Handler::Http, handlerOf(request));
  EXPECT_EQ("first", swid());
  EXPECT_TRUE(log.contains("Info: Received X-SWID header for connection [::1]:50000: first"));

  // set replaces the field, so this request carries only the new id; it is still handled, but the
  // stored id stays "first" and an error is logged.
  request.set("x-swid", "second");
  EXPECT_EQ(Handler::Http, handlerOf(request));

  EXPECT_EQ("first", swid());
  EXPECT_TRUE(log.contains("Error: Failed to update connection info for [::1]:50000"));
}

TEST_F(RequestHandlerFactoryTest, SoftwareIdOfAClientWithoutRecordIsLoggedAndTheRequestHandled)
{
  // With no record for the client, the id cannot be stored; this is logged as an error, and the
  // request is still handled.
  connections->removeConnection(request.clientAddress());
  request.set("X-SWID", "first");

  EXPECT_EQ(Handler::Http, handlerOf(request));

  EXPECT_TRUE(log.contains("Error: Connection info was not found for [::1]:50000"));
}

}  // namespace
}  // namespace Net
}  // namespace Zuno
