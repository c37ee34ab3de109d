#include "SubscriptionHandling/SubscriptionTrigger.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Logging/testing/LogRecorder.h"

namespace Zuno {
namespace Service {
namespace {

class Trigger : public SubscriptionTrigger
{
public:
  bool fetchData(const SubscriptionRequest&, Command::WebSocketResponseObject&) const override { return false; }
  void checkNewSubscription(SubscriptionSubscribingEventPayload&) override {}
};

TEST(SubscriptionTriggerTest, AChangeIsTracedByItsTypeAndRefusedWithoutASubscriptionManager)
{
  testing::LogRecorder log;
  const Trigger trigger;
  EXPECT_FALSE(trigger.changedResourceCollection(Command::HttpRequest::TYPE_POST, "svc", "things", nullptr));
  EXPECT_FALSE(trigger.changedElement(Command::HttpRequest::TYPE_DELETE, "svc", "things", "4f1c7c0e", nullptr));
  EXPECT_FALSE(
    trigger.changedElement(static_cast<Command::HttpRequest::RequestType>(9), "svc", "things", "4f1c7c0e", nullptr));

  EXPECT_EQ((std::vector<std::string>{"Trace: changedResourceCollection POST on Resource: svc.things",
                                      "Error: SubscriptionManager not available.",
                                      "Trace: changedElement DELETE on Element: svc.things.4f1c7c0e",
                                      "Error: SubscriptionManager not available.",
                                      "Trace: changedElement UNKNOWN type on Element: svc.things.4f1c7c0e",
                                      "Error: SubscriptionManager not available."}),
            log.lines());
}

}  // namespace
}  // namespace Service
}  // namespace Zuno
