#include <algorithm>
#include <chrono>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Command/WebSocketResponseObject.h"
#include "Logging/testing/LogRecorder.h"
#include "ServiceLib/testing/FakeSubscriptionDataSource.h"
#include "SubscriptionHandling/OnChangeSubscriptionObject.h"
#include "SubscriptionHandling/SubscriptionUpdater.h"
#include "SubscriptionTestKit.h"

namespace Zuno {
namespace Service {
namespace {

using testing::FakeSubscriptionDataSource;
using testing::ELEMENT;
using testing::SubscriptionTestKit;
using testing::dataText;
using testing::subscribeRequest;

class OnChangeSubscriptionTest : public ::testing::Test
{
protected:
  SubscriptionObjectPtr subscribe(const std::string& event, Poco::Int64 updateLimitMs = -1)
  {
    return SubscriptionObject::Create(kit.proxy(), subscribeRequest(event, -1, updateLimitMs), &source);
  }

  Zuno::testing::LogRecorder log;
  SubscriptionTestKit kit;
  FakeSubscriptionDataSource source;
  SubscriptionUpdater updater;
};

TEST_F(OnChangeSubscriptionTest, ChangesWithinTheUpdateLimitGiveOneNotificationWithTheNewestDataOnceItPassed)
{
  const Poco::Clock::ClockDiff limit = 1000 * 1000;
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(ELEMENT, limit / 1000);
  updater.add(subscription);
  subscription->initialUpdate();
  const Poco::Clock firstSend = subscription->getLastUpdate();

  source.setData(ELEMENT, R"({"v":2})");
  EXPECT_EQ(nullptr, subscription->subscribedDataChanged(SharedNotificationPtr()));
  source.setData(ELEMENT, R"({"v":3})");
  EXPECT_EQ(nullptr, subscription->subscribedDataChanged(SharedNotificationPtr()));
  const auto atOnce = kit.receiveAll();
  ASSERT_EQ(1u, atOnce.size());
  EXPECT_EQ(R"({"v":1})", dataText(atOnce[0]));

  EXPECT_EQ(R"({"v":3})", dataText(kit.receive()));
  EXPECT_GE(subscription->getLastUpdate() - firstSend, limit);
  EXPECT_TRUE(kit.receiveAll().empty());
}

TEST_F(OnChangeSubscriptionTest, WithoutUpdateLimitEveryChangeOfTheDataIsSentAtOnceAndUnchangedDataNever)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(ELEMENT, 0);
  updater.add(subscription);
  subscription->initialUpdate();

  source.setData(ELEMENT, R"({"v":2})");
  EXPECT_NE(nullptr, subscription->subscribedDataChanged(SharedNotificationPtr()));
  subscription->subscribedDataChanged(SharedNotificationPtr());
  source.setData(ELEMENT, R"({"v":3})");
  subscription->subscribedDataChanged(SharedNotificationPtr());

  const auto received = kit.receiveAll();
  ASSERT_EQ(3u, received.size());
  EXPECT_EQ(R"({"v":1})", dataText(received[0]));
  EXPECT_EQ(R"({"v":2})", dataText(received[1]));
  EXPECT_EQ(R"({"v":3})", dataText(received[2]));
  EXPECT_EQ(1u, log.count("Trace: sendUpdate: data is unchanged - skip update"));
}

TEST_F(OnChangeSubscriptionTest, AGroupsAnswerIsSharedAndWrittenWithThisSubscriptionsEventInsteadOfLoading)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr first = subscribe(ELEMENT, 0);
  SubscriptionObjectPtr second = subscribe(ELEMENT + "#b", 0);
  first->initialUpdate();
  second->initialUpdate();
  source.setData(ELEMENT, R"({"v":2})");
  const std::size_t fetches = source.fetchCount();

  const SharedNotificationPtr loaded = first->subscribedDataChanged(SharedNotificationPtr());
  const SharedNotificationPtr handedOn = second->subscribedDataChanged(loaded);

  EXPECT_EQ(fetches + 1, source.fetchCount());
  EXPECT_EQ(loaded.get(), handedOn.get());
  const auto received = kit.receiveAll();
  ASSERT_EQ(4u, received.size());
  EXPECT_EQ(ELEMENT, received[2]->getValue<std::string>("event"));
  EXPECT_EQ(ELEMENT + "#b", received[3]->getValue<std::string>("event"));
  EXPECT_EQ(R"({"v":2})", dataText(received[3]));
}

TEST_F(OnChangeSubscriptionTest, AResourceSubscriptionIsNotifiedWhenElementsComeButNotWhenTheirMembersChange)
{
  source.setData("/svc/res", R"([{"id":"a","v":1}])");
  SubscriptionObjectPtr subscription = subscribe("/svc/res", 0);
  subscription->initialUpdate();

  source.setData("/svc/res", R"([{"id":"a","v":2}])");
  subscription->subscribedDataChanged(SharedNotificationPtr());
  source.setData("/svc/res", R"([{"id":"a","v":2},{"id":"b","v":1}])");
  subscription->subscribedDataChanged(SharedNotificationPtr());

  const auto received = kit.receiveAll();
  ASSERT_EQ(2u, received.size());
  EXPECT_EQ(R"([{"id":"a","v":2},{"id":"b","v":1}])", dataText(received[1]));
}

TEST_F(OnChangeSubscriptionTest, AChangeBeforeTheInitialUpdateIsServedAfterItWithTheDataOfThatTime)
{
  source.setData(ELEMENT, R"({"fetch":$FETCH})");
  SubscriptionObjectPtr subscription = subscribe(ELEMENT, 50);
  updater.add(subscription);

  subscription->subscribedDataChanged(SharedNotificationPtr());
  EXPECT_TRUE(
    log.contains("Warning: subscribedDataChanged: can't send update yet - subscription is not fully initialised"));
  EXPECT_FALSE(subscription->tryToSendUpdate());
  EXPECT_EQ(OnChangeSubscriptionObject::RETRY_WITHOUT_DATA_MS, subscription->getIdleTime());
  EXPECT_EQ(0u, source.fetchCount());

  subscription->initialUpdate();
  const Poco::JSON::Object::Ptr initial = kit.receive();
  const Poco::JSON::Object::Ptr served = kit.receive();
  EXPECT_EQ(R"({"fetch":1})", dataText(initial));
  EXPECT_NE(dataText(initial), dataText(served));
}

TEST_F(OnChangeSubscriptionTest, TheIdleTimeIsWhatRemainsOfTheUpdateLimit)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(ELEMENT, 60000);
  EXPECT_TRUE(subscription->canSendNow());
  subscription->initialUpdate();

  EXPECT_FALSE(subscription->canSendNow());
  EXPECT_LE(subscription->getIdleTime(), 60000u);
  EXPECT_GT(subscription->getIdleTime(), 50000u);
}

TEST_F(OnChangeSubscriptionTest, AChangeWhoseDataCannotBeLoadedIsRetriedAfterTheLeastWaitNotAtOnce)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(ELEMENT, 0);
  subscription->initialUpdate();
  source.setRefusing(true);

  EXPECT_EQ(nullptr, subscription->subscribedDataChanged(SharedNotificationPtr()));
  EXPECT_TRUE(log.contains("Error: Failed to retrieve subscription data for subscription " + ELEMENT));
  EXPECT_EQ(OnChangeSubscriptionObject::RETRY_WITHOUT_DATA_MS, subscription->getIdleTime());

  source.setRefusing(false);
  source.setData(ELEMENT, R"({"v":2})");
  EXPECT_TRUE(subscription->tryToSendUpdate());
  const auto received = kit.receiveAll();
  ASSERT_EQ(2u, received.size());
  EXPECT_EQ(R"({"v":2})", dataText(received[1]));
}

struct InFlightCase
{
  const char* name;
  bool changeComesWithTheGroupsData;
};

class ChangeWhileALoadIsInFlight : public OnChangeSubscriptionTest, public ::testing::WithParamInterface<InFlightCase>
{
};

// The updater loads for a pending change; a newer change comes before that load is back (with
// the data its group loaded, which is parked while the update limit runs, or without data).
// The older load must neither be sent nor replace what is parked: the next notification
// carries the newer data, once.
TEST_P(ChangeWhileALoadIsInFlight, TheNextNotificationCarriesTheNewerData)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(ELEMENT, 200);
  subscription->initialUpdate();
  EXPECT_EQ(R"({"v":1})", dataText(kit.receive()));
  source.setData(ELEMENT, R"({"v":2})");
  subscription->subscribedDataChanged(SharedNotificationPtr());  // within the update limit: pending

  source.holdNextFetch();
  bool served = true;
  std::thread updaterTurn([&] { served = subscription->tryToSendUpdate(); });
  ASSERT_TRUE(source.waitForHeldFetch());  // the load has read {"v":2} and is held
  source.setData(ELEMENT, R"({"v":3})");
  SharedNotificationPtr groupsData;
  if (GetParam().changeComesWithTheGroupsData)
  {
    groupsData = subscribe(ELEMENT + "#first", 0)->loadSharedNotification();
  }
  subscription->subscribedDataChanged(groupsData);
  source.releaseHeldFetch();
  updaterTurn.join();

  EXPECT_FALSE(served);
  updater.add(subscription);
  subscription->schedule();
  EXPECT_EQ(R"({"v":3})", dataText(kit.receive()));
  EXPECT_TRUE(kit.receiveAll().empty());
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangeWhileALoadIsInFlight,
                         ::testing::Values(InFlightCase{"WithoutData", false}, InFlightCase{"WithTheGroupsData", true}),
                         [](const ::testing::TestParamInfo<InFlightCase>& tested) { return std::string(tested.param.name); });

// Huge timings are what a client may ask for: the arithmetic saturates instead of overflowing
// (the sanitizer build would stop), and the updater is not made to wait less than it should.
TEST_F(OnChangeSubscriptionTest, TheLongestUpdateLimitSaturatesTheIdleTime)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(ELEMENT, Command::WebSocketRequestObject::MAX_TIMING_MS);
  subscription->initialUpdate();
  source.setData(ELEMENT, R"({"v":2})");
  subscription->subscribedDataChanged(SharedNotificationPtr());

  EXPECT_FALSE(subscription->canSendNow());
  EXPECT_EQ(std::numeric_limits<Poco::UInt32>::max(), subscription->getIdleTime());
  EXPECT_FALSE(subscription->tryToSendUpdate());
  EXPECT_EQ(1u, kit.receiveAll().size());
}

// The updater's load of a pending change fails once (the data thread did not answer in time);
// the change stays pending, and the next try, no sooner than the retry wait, sends the data the
// source answers then.
TEST_F(OnChangeSubscriptionTest, AChangeWhoseLoadFailsStaysPendingUntilTheDataAnswers)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(ELEMENT, 0);
  subscription->initialUpdate();
  source.setData(ELEMENT, R"({"v":2})");
  source.failNextFetches(2);
  EXPECT_EQ(nullptr, subscription->subscribedDataChanged(SharedNotificationPtr()));  // the reporting thread's load

  EXPECT_FALSE(subscription->tryToSendUpdate());  // the updater's load
  EXPECT_TRUE(log.contains("Debug: tryToSendUpdate: data could not be loaded - change kept pending, next try in 20ms."));
  EXPECT_EQ(20u, subscription->getIdleTime());
  EXPECT_TRUE(subscription->tryToSendUpdate());

  const auto received = kit.receiveAll();
  ASSERT_EQ(2u, received.size());
  EXPECT_EQ(R"({"v":2})", dataText(received[1]));

  // A load that answered ends the count of failures: the next failure waits the least again.
  source.failNextFetches(1);
  subscription->subscribedDataChanged(SharedNotificationPtr());
  EXPECT_EQ(OnChangeSubscriptionObject::RETRY_WITHOUT_DATA_MS, subscription->getIdleTime());
}

// A data source that keeps failing is asked again after waits that double, up to a second:
// never in a tight loop, and the change is never given up.
TEST_F(OnChangeSubscriptionTest, LoadsThatKeepFailingAreTriedAgainAtMostOnceASecond)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(ELEMENT, 0);
  subscription->initialUpdate();
  source.setRefusing(true);
  subscription->subscribedDataChanged(SharedNotificationPtr());

  std::vector<Poco::UInt32> waits{subscription->getIdleTime()};
  for (int attempt = 0; attempt < 8; ++attempt)
  {
    EXPECT_FALSE(subscription->tryToSendUpdate());
    waits.push_back(subscription->getIdleTime());
  }
  EXPECT_EQ((std::vector<Poco::UInt32>{10, 20, 40, 80, 160, 320, 640, 1000, 1000}), waits);
  EXPECT_EQ(1u, kit.receiveAll().size());
}

// With the updater: the data source fails the load of the reporting thread and that of the
// updater's first try; the client still gets the newest data.
TEST_F(OnChangeSubscriptionTest, TheUpdaterServesAChangeOnceItsDataCanBeLoadedAgain)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(ELEMENT, 0);
  updater.add(subscription);
  subscription->initialUpdate();
  EXPECT_EQ(R"({"v":1})", dataText(kit.receive()));

  source.setData(ELEMENT, R"({"v":2})");
  source.failNextFetches(2);
  subscription->subscribedDataChanged(SharedNotificationPtr());

  EXPECT_EQ(R"({"v":2})", dataText(kit.receive()));
}

// An element that has gone is answered with its error, which is data, not a failed load: the
// updater sends it at its try.
TEST_F(OnChangeSubscriptionTest, AGoneElementIsNoFailedLoadButSentItsError)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(ELEMENT, 0);
  subscription->initialUpdate();
  source.setGone(ELEMENT);
  source.failNextFetches(1);
  subscription->subscribedDataChanged(SharedNotificationPtr());  // pending: its load failed

  EXPECT_TRUE(subscription->tryToSendUpdate());
  const auto received = kit.receiveAll();
  ASSERT_EQ(2u, received.size());
  EXPECT_EQ("error", received[1]->getValue<std::string>("type"));
  EXPECT_EQ(410, received[1]->getValue<int>("code"));
  EXPECT_EQ("element has gone", received[1]->getValue<std::string>("message"));
}

// The subscription is taken out (ended) while the updater's load for its pending change is in
// flight: what the load answers is not written afterwards.
TEST_F(OnChangeSubscriptionTest, AnEndedSubscriptionWritesNothingOfALoadInFlight)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(ELEMENT, 0);
  subscription->subscribedDataChanged(SharedNotificationPtr());  // before the initial update: pending
  subscription->initialUpdate();
  source.setGone(ELEMENT);

  source.holdNextFetch();
  bool served = false;
  std::thread updaterTurn([&] { served = subscription->tryToSendUpdate(); });
  ASSERT_TRUE(source.waitForHeldFetch());
  subscription->end();
  const auto untilTheEnd = kit.receiveAll();
  source.releaseHeldFetch();  // answers "element has gone"
  updaterTurn.join();

  EXPECT_TRUE(served);
  ASSERT_EQ(1u, untilTheEnd.size());
  EXPECT_TRUE(kit.receiveAll().empty());
}

// Data parked while the update limit ran is not sent once the subscription has ended.
TEST_F(OnChangeSubscriptionTest, AnEndedSubscriptionSendsNoParkedNotification)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(ELEMENT, 300);
  subscription->initialUpdate();
  source.setData(ELEMENT, R"({"v":2})");
  const SharedNotificationPtr groupsData = subscribe(ELEMENT + "#first", 0)->loadSharedNotification();
  subscription->subscribedDataChanged(groupsData);  // parked while the update limit runs
  ASSERT_FALSE(subscription->canSendNow());
  subscription->end();
  while (!subscription->canSendNow())
  {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  EXPECT_TRUE(subscription->tryToSendUpdate());
  EXPECT_EQ(nullptr, subscription->subscribedDataChanged(SharedNotificationPtr()));
  EXPECT_EQ(1u, kit.receiveAll().size());
}

// A change seen by many subscriptions of one connection goes out as fast as the client reads:
// what finds no room in the connection's send queue waits at its subscription for the updater,
// and the client gets every subscription's newest data without its connection overflowing.
TEST_F(OnChangeSubscriptionTest, AChangeThatFindsNoRoomInTheSendQueueWaitsUntilTheClientReads)
{
  const std::string pad(256 * 1024, 'x');
  source.setData(ELEMENT, R"({"v":1,"pad":")" + pad + R"("})");
  // A window of its own, which reading does not widen: the sockets hold little of what is sent.
  kit.client().socket.setReceiveBufferSize(256 * 1024);
  std::vector<SubscriptionObjectPtr> subscriptions;
  for (int i = 0; i < 32; ++i)  // twice the queue's bound in all
  {
    subscriptions.push_back(subscribe(ELEMENT + "#" + std::to_string(i), 0));
    updater.add(subscriptions.back());
    subscriptions.back()->initialUpdate();
    kit.receive();
  }
  // A small send buffer: what is written stays in the queue until the client reads.
  Poco::Net::WebSocket serverSide(*kit.proxy().websocket());
  serverSide.setSendBufferSize(4096);
  source.setData(ELEMENT, R"({"v":2,"pad":")" + pad + R"("})");

  SharedNotificationPtr changed;
  for (SubscriptionObjectPtr& subscription : subscriptions)
  {
    changed = subscription->subscribedDataChanged(changed);
  }
  // Half the queue's bound and what the sockets take went out; the others wait, and the updater
  // tries them again after the least wait.
  const auto waiting = std::count_if(subscriptions.begin(), subscriptions.end(), [](SubscriptionObjectPtr& waiter) {
    return waiter->getIdleTime() == SubscriptionObject::ROOM_RETRY_MS;
  });
  EXPECT_GE(waiting, 16);
  serverSide.setSendBufferSize(1 << 20);  // read at loopback's pace

  std::set<std::string> events;
  for (std::size_t i = 0; i < subscriptions.size(); ++i)
  {
    const Poco::JSON::Object::Ptr notification = kit.receive();
    EXPECT_EQ(2, notification->getObject("data")->getValue<int>("v"));
    events.insert(notification->getValue<std::string>("event"));
  }
  EXPECT_EQ(subscriptions.size(), events.size());
  EXPECT_TRUE(kit.receiveAll().empty());
}

TEST_F(OnChangeSubscriptionTest, TryingAnIdleSubscriptionWarnsThatNoChangeIsPending)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(ELEMENT);
  subscription->initialUpdate();

  EXPECT_TRUE(subscription->tryToSendUpdate());
  EXPECT_TRUE(log.contains("Warning: tryToSendUpdate: no change pending."));
}

}  // namespace
}  // namespace Service
}  // namespace Zuno
