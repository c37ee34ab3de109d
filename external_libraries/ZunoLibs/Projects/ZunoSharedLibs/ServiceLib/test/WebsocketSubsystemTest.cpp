#include "WebsocketSubsystem.h"

#include <memory>

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "ApplicationServices/ApplicationServices.h"
#include "CommunicationLib/testing/WebsocketTestKit.h"
#include "Logging/testing/LogRecorder.h"
#include "ServiceLib/testing/FakeSubscriptionTrigger.h"
#include "SubscriptionHandling/SubscriptionTrigger.h"
#include "Websocket/WebsocketConnectionManager.h"

namespace Zuno {
namespace Service {
namespace {

using testing::FakeSubscriptionTrigger;

class WebsocketSubsystemTest : public ::testing::Test
{
protected:
  void TearDown() override { ApplicationServices::clear(); }

  static std::unique_ptr<WebsocketSubsystem> make(const Poco::SharedPtr<SubscriptionTrigger>& trigger)
  {
    return std::unique_ptr<WebsocketSubsystem>(
      WebsocketSubsystem::create(trigger, Poco::SharedPtr<ISubscriptionDelegateFactory>()));
  }

  Zuno::testing::LogRecorder log;
};

TEST_F(WebsocketSubsystemTest, InitialisationPublishesTheTriggerAndAManagerOnceAndTakesBackOnlyItsOwn)
{
  EXPECT_EQ(nullptr, make(nullptr));
  Poco::SharedPtr<SubscriptionTrigger> trigger(new FakeSubscriptionTrigger());
  const auto subsystem = make(trigger);
  EXPECT_EQ(1u, log.count("Debug: Create WebsocketSubsystem with DefaultSubscriptionDelegateFactory"));
  EXPECT_FALSE(subsystem->isInitialized());

  ASSERT_TRUE(subsystem->initializeSystem());
  const auto manager = ApplicationServices::getService<Net::WebsocketConnectionManager>();
  ASSERT_TRUE(subsystem->initializeSystem());
  EXPECT_TRUE(subsystem->isInitialized());
  EXPECT_EQ(trigger, ApplicationServices::getService<SubscriptionTrigger>());
  EXPECT_EQ(manager, ApplicationServices::getService<Net::WebsocketConnectionManager>());

  const auto second = make(new FakeSubscriptionTrigger());
  EXPECT_THROW(second->initializeSystem(), Poco::AssertionViolationException);
  EXPECT_FALSE(second->isInitialized());

  subsystem->uninitializeSystem();
  EXPECT_FALSE(subsystem->isInitialized());
  EXPECT_FALSE(ApplicationServices::getService<SubscriptionTrigger>());
  EXPECT_FALSE(ApplicationServices::getService<Net::WebsocketConnectionManager>());
}

TEST_F(WebsocketSubsystemTest, AConnectionManagerPublishedBeforeIsUsedAndLeftInPlace)
{
  Poco::SharedPtr<Net::WebsocketConnectionManager> published(new Net::WebsocketConnectionManager());
  ApplicationServices::publish(published);
  const auto subsystem = make(new FakeSubscriptionTrigger());
  ASSERT_TRUE(subsystem->initializeSystem());
  EXPECT_EQ(published, ApplicationServices::getService<Net::WebsocketConnectionManager>());
  subsystem->uninitializeSystem();
  EXPECT_EQ(published, ApplicationServices::getService<Net::WebsocketConnectionManager>());
}

TEST_F(WebsocketSubsystemTest, AClosedConnectionIsLoggedWithItsClientsAddress)
{
  Net::testing::WebsocketTestServer server;  // publishes its connection manager
  const auto subsystem = make(new FakeSubscriptionTrigger());
  ASSERT_TRUE(subsystem->initializeSystem());
  Poco::Net::WebSocket client = Net::testing::connectClient(server.port());
  const Net::WebSocketProxy proxy = Net::testing::proxyOf(server, client);
  ASSERT_NE(proxy.address(), proxy.peerAddress());

  client.close();

  EXPECT_TRUE(log.waitFor("Info: Closed websocket connection:" + proxy.peerAddress().toString()));
  subsystem->uninitializeSystem();
}

}  // namespace
}  // namespace Service
}  // namespace Zuno
