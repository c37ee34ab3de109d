#include "WebSocketGenericRequestProcessor.h"

#include <string>

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "Logging/testing/LogRecorder.h"
#include "ServiceLib/testing/FakeSubscriptionTrigger.h"
#include "SubscriptionHandling/ISubscriptionDelegateFactory.h"
#include "SubscriptionHandling/SubscriptionManager.h"
#include "SubscriptionTestKit.h"
#include "Websocket/WebsocketEventPayload.h"

namespace Zuno {
namespace Service {
namespace {

using testing::ELEMENT;
using testing::SubscriptionTestKit;

using testing::FakeSubscriptionTrigger;

TEST(WebSocketGenericRequestProcessorTest, ASubscriptionWhoseInitialUpdateFailsIsNotKept)
{
  Zuno::testing::LogRecorder log;
  SubscriptionTestKit kit;
  SubscriptionManager manager;
  FakeSubscriptionTrigger trigger;
  trigger.broken = true;
  WebSocketGenericRequestProcessor processor(&manager, new DefaultSubscriptionDelegateFactory(&trigger));
  const Net::WebsocketDataEventPayload payload{
    kit.proxy(), "", R"({"type":"subscribe","event":")" + ELEMENT + R"(","Authorization":"Bearer hidden"})", 1};

  EXPECT_THROW(processor.webSocketRequestReceived(payload), Poco::IOException);
  EXPECT_EQ(0u, manager.getSubscriptionCount());
  for (const std::string& line : log.lines())
  {
    EXPECT_EQ(std::string::npos, line.find("hidden")) << line;
  }
}

TEST(WebSocketGenericRequestProcessorTest, TheCredentialIsRedactedInTheLogHoweverItsNameIsSpelt)
{
  for (const std::string name : {"Authorization", "authorization", "\\u0041uthorization", "Auth\\u006frization"})
  {
    Zuno::testing::LogRecorder log;
    SubscriptionTestKit kit;
    SubscriptionManager manager;
    FakeSubscriptionTrigger trigger;
    WebSocketGenericRequestProcessor processor(&manager, new DefaultSubscriptionDelegateFactory(&trigger));
    processor.webSocketRequestReceived(Net::WebsocketDataEventPayload{
      kit.proxy(), "", R"({"type":"subscribe","event":")" + ELEMENT + R"(",")" + name + R"(":"Bearer hidden"})", 1});
    bool logged = false;
    for (const std::string& line : log.lines())
    {
      EXPECT_EQ(std::string::npos, line.find("hidden")) << name << ": " << line;
      logged = logged || line.find("\"" + name + "\":\"<redacted>\"") != std::string::npos;
    }
    EXPECT_TRUE(logged) << name;
  }
}

}  // namespace
}  // namespace Service
}  // namespace Zuno
