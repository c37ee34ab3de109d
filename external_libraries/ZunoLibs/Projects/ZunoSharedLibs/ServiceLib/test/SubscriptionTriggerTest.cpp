/*
 * Tests a subscription trigger through its fake. Without a subscription manager, each change is
 * traced with its request type and path and then refused with an error. Once the trigger is
 * initialised, it vets new subscriptions and hands element changes on to them. After
 * deinitialising, it refuses changes again.
 */
#include "SubscriptionHandling/SubscriptionTrigger.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Logging/testing/LogRecorder.h"
#include "ServiceLib/testing/FakeSubscriptionTrigger.h"
#include "SubscriptionHandling/SubscriptionManager.h"
#include "SubscriptionTestKit.h"

namespace Zuno {
namespace Service {
namespace {

using testing::ELEMENT;
using testing::SubscriptionTestKit;
using testing::dataText;
using testing::subscribeRequest;

using Trigger = testing::FakeSubscriptionTrigger;

TEST(SubscriptionTriggerTest, AChangeIsTracedByItsTypeAndRefusedWithoutASubscriptionManager)
{
  Zuno::testing::LogRecorder log;
  const Trigger trigger;
  const ChangeOrigin client = ChangeOrigin::CLIENT;
  EXPECT_FALSE(trigger.changedResourceCollection(Command::HttpRequest::TYPE_POST, "svc", "things", nullptr, client));
  EXPECT_FALSE(trigger.changedElement(Command::HttpRequest::TYPE_DELETE, "svc", "things", "4f1c7c0e", nullptr, client));
  // A request type outside the named ones is traced as UNKNOWN.
  EXPECT_FALSE(trigger.changedElement(static_cast<Command::HttpRequest::RequestType>(9), "svc", "things", "4f1c7c0e",
                                      nullptr, client));

  EXPECT_EQ((std::vector<std::string>{"Trace: changedResourceCollection POST on Resource: svc.things",
                                      "Error: SubscriptionManager not available.",
                                      "Trace: changedElement DELETE on Element: svc.things.4f1c7c0e",
                                      "Error: SubscriptionManager not available.",
                                      "Trace: changedElement UNKNOWN type on Element: svc.things.4f1c7c0e",
                                      "Error: SubscriptionManager not available."}),
            log.lines());
}

TEST(SubscriptionTriggerTest, AnAttachedTriggerVetsNewSubscriptionsAndHandsChangesOfTheirUrlToThem)
{
  Zuno::testing::LogRecorder log;
  SubscriptionTestKit kit;
  SubscriptionManager manager;
  SubscriptionManager other;
  Trigger trigger;
  trigger.initialise(manager);
  // A second initialise is tolerated; the vetted count below shows that only one of the two
  // managers' additions was vetted.
  trigger.initialise(other);
  // The uuid is the last path segment of ELEMENT.
  const std::string uuid = ELEMENT.substr(ELEMENT.rfind('/') + 1);
  const ChangeOrigin client = ChangeOrigin::CLIENT;
  // The fetch fills $FETCH anew for each update, which gives 1 and then 2 in the receives below.
  trigger.source.setData("/api/v1" + ELEMENT, R"({"v":$FETCH})");
  SubscriptionObjectPtr subscription =
    manager.addSubscription(kit.proxy(), subscribeRequest("/api/v1" + ELEMENT, -1, 0), &trigger);
  other.addSubscription(kit.proxy(), subscribeRequest("/api/v1" + ELEMENT), &trigger);
  EXPECT_EQ(1, trigger.vetted);
  // The initial update comes before the changes, so the two receives see only the changes' data.
  subscription->initialUpdate();

  EXPECT_TRUE(trigger.changedElement(Command::HttpRequest::TYPE_POST, "svc", "res", uuid, nullptr, client));
  EXPECT_TRUE(trigger.changedElement(Command::HttpRequest::TYPE_POST, "svc", "other", uuid, nullptr, client));
  EXPECT_EQ(R"({"v":1})", dataText(kit.receive()));
  EXPECT_EQ(R"({"v":2})", dataText(kit.receive()));
  // Two changes give exactly two messages and nothing more.
  EXPECT_TRUE(kit.receiveAll().empty());

  trigger.deinitialise();
  // Deinitialising twice is tolerated.
  trigger.deinitialise();
  manager.addSubscription(kit.proxy(), subscribeRequest("/api/v1" + ELEMENT), &trigger);
  // After deinitialising, a new subscription is no longer vetted, so the count stays at 1.
  EXPECT_EQ(1, trigger.vetted);
  EXPECT_FALSE(trigger.changedElement(Command::HttpRequest::TYPE_POST, "svc", "res", uuid, nullptr, client));
  // Only the change refused after deinitialising logs this error.
  EXPECT_EQ(1u, log.count("Error: SubscriptionManager not available."));
}

}  // namespace
}  // namespace Service
}  // namespace Zuno
