#include "SubscriptionHandling/SharedLoads.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ServiceLib/testing/FakeSubscriptionDataSource.h"
#include "SubscriptionHandling/SubscriptionObject.h"
#include "SubscriptionTestKit.h"

namespace Zuno {
namespace Service {
namespace {

using testing::FakeSubscriptionDataSource;
using testing::SubscriptionTestKit;
using testing::subscribeRequest;

std::string element(int i)
{
  return "/svc/res/00000000-0000-4000-8000-" + std::to_string(100000000000 + i);
}

// Many subscriptions of groups of their own, whose answers nobody holds afterwards: the table
// keeps no more than about twice what is still held, and a change empties it; a held answer
// is shared until then.
TEST(SharedLoads, KeepsWhatIsStillHeldAndForgetsTheRestAsItGrows)
{
  SubscriptionTestKit kit;
  FakeSubscriptionDataSource source;
  SharedLoads loads;
  for (int i = 0; i < 1000; ++i)
  {
    source.setData(element(i), R"({"v":1})");
  }
  source.setData(element(-1), R"({"v":1})");
  const SubscriptionObjectPtr held = SubscriptionObject::Create(kit.proxy(), subscribeRequest(element(-1)), &source, &loads);
  const SharedNotificationPtr kept = loads.load(*held);
  for (int i = 0; i < 1000; ++i)
  {
    loads.load(*SubscriptionObject::Create(kit.proxy(), subscribeRequest(element(i) + "#a"), &source, &loads));
  }
  EXPECT_LE(loads.size(), 128u);
  EXPECT_EQ(kept, loads.load(*SubscriptionObject::Create(kit.proxy(), subscribeRequest(element(-1) + "#b"), &source, &loads)));
  EXPECT_EQ(1001u, source.fetchCount());

  loads.changeReported();
  EXPECT_EQ(0u, loads.size());
  EXPECT_NE(kept, loads.load(*held));
}

}  // namespace
}  // namespace Service
}  // namespace Zuno
