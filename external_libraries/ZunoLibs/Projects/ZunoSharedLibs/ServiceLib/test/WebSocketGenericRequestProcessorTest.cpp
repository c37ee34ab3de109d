#include "WebSocketGenericRequestProcessor.h"

#include <algorithm>
#include <string>

#include <Poco/Delegate.h>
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

struct TimingCase
{
  const char* name;
  std::string value;
  bool accepted;
};

class SubscribeTiming : public ::testing::TestWithParam<TimingCase>
{
};

// A client's "interval" and "updatelimit" from 0 to the longest time span are taken (and the
// subscription's waits saturate), beyond it the subscribe is refused; nothing overflows.
TEST_P(SubscribeTiming, IsTakenUpToTheLongestTimeSpanAndRefusedBeyond)
{
  Zuno::testing::LogRecorder log;
  SubscriptionTestKit kit;
  SubscriptionManager manager;
  FakeSubscriptionTrigger trigger;
  trigger.source.setData(ELEMENT, R"({"v":1})");
  WebSocketGenericRequestProcessor processor(&manager, new DefaultSubscriptionDelegateFactory(&trigger));
  /// The subscription the manager stored; it lives while the manager holds it.
  struct Added
  {
    SubscriptionObject* subscription = nullptr;
    void onAdded(const void*, SubscriptionAddedEventPayload& payload) { subscription = &payload.subscription; }
  };

  for (const std::string member : {"interval", "updatelimit"})
  {
    SCOPED_TRACE(member);
    Added added;
    manager.addedEvent += Poco::delegate(&added, &Added::onAdded);
    processor.webSocketRequestReceived(Net::WebsocketDataEventPayload{
      kit.proxy(), "", R"({"type":"subscribe","event":")" + ELEMENT + R"(",")" + member + R"(":)" + GetParam().value + "}",
      0x81});
    manager.addedEvent -= Poco::delegate(&added, &Added::onAdded);

    const Poco::JSON::Object::Ptr reply = kit.receive();
    if (!GetParam().accepted)
    {
      EXPECT_EQ("error", reply->getValue<std::string>("type"));
      EXPECT_EQ("Bad subscription.", reply->getValue<std::string>("message"));
      EXPECT_EQ(0u, manager.getSubscriptionCount());
      continue;
    }
    EXPECT_EQ("subscribe", reply->getValue<std::string>("type"));
    ASSERT_NE(nullptr, added.subscription);
    // At most the timing asked for (an interval of 0 is an on-change subscription with the
    // default update limit), in what 32 bits of milliseconds hold.
    const Poco::UInt64 asked = std::min<Poco::UInt64>(std::stoull(GetParam().value), 0xFFFFFFFFu);
    EXPECT_LE(added.subscription->getIdleTime(), std::max<Poco::UInt64>(asked, DEFAULT_UPDATELIMT_MS));
    added.subscription->canSendNow();
    added.subscription->tryToSendUpdate();
    manager.removeAllSubscriptions(kit.proxy());
    kit.receiveAll();
  }
}

INSTANTIATE_TEST_SUITE_P(Values, SubscribeTiming,
                         ::testing::Values(TimingCase{"Zero", "0", true}, TimingCase{"One", "1", true},
                                           TimingCase{"Longest", "9223372036854775", true},
                                           TimingCase{"OneBeyond", "9223372036854776", false},
                                           TimingCase{"Int64Max", "9223372036854775807", false}),
                         [](const ::testing::TestParamInfo<TimingCase>& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace Service
}  // namespace Zuno
