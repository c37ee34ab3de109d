/*
 * Checks the periodic subscription: a subscription created with an interval is expected to be a
 * PeriodicSubscriptionObject that loads its element from the data source once per period and
 * writes each load through the kit's proxy, while the SubscriptionUpdater drives those periods.
 * Every test sets the source's data before subscribing, then runs initialUpdate, hands the
 * subscription to the updater, or both, and reads the written messages with kit.receive. Reported
 * changes, refused loads, idle times, detaching and ending are each checked against that cycle.
 */
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Command/WebSocketResponseObject.h"
#include "Logging/testing/LogRecorder.h"
#include "ServiceLib/testing/FakeSubscriptionDataSource.h"
#include "SubscriptionHandling/PeriodicSubscriptionObject.h"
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

// Members are destroyed in reverse order of declaration, so the updater, declared last, goes
// first, before the source and kit that its subscriptions were made with.
class PeriodicSubscriptionTest : public ::testing::Test
{
protected:
  // Hands the subscription a pointer to the fixture's source, which lives as long as the fixture.
  SubscriptionObjectPtr subscribe(Poco::Int64 intervalMs)
  {
    return SubscriptionObject::Create(kit.proxy(), subscribeRequest(ELEMENT, intervalMs), &source);
  }

  Zuno::testing::LogRecorder log;
  SubscriptionTestKit kit;
  FakeSubscriptionDataSource source;
  SubscriptionUpdater updater;
};

// Each period loads the newest data: nothing is kept between periods.
TEST_F(PeriodicSubscriptionTest, EachPeriodSendsFreshlyLoadedDataWithAFreshTimestamp)
{
  const Poco::Int64 interval = 100;
  source.setData(ELEMENT, R"({"fetch":$FETCH})");
  SubscriptionObjectPtr subscription = subscribe(interval);
  ASSERT_FALSE(subscription.cast<PeriodicSubscriptionObject>().isNull());
  subscription->initialUpdate();
  updater.add(subscription);

  // The first message is the initial update, so the loop's messages carry 2, 3 and 4 in place of
  // $FETCH.
  Poco::JSON::Object::Ptr previous = kit.receive();
  for (int period = 0; period < 3; ++period)
  {
    const Poco::JSON::Object::Ptr next = kit.receive();
    EXPECT_EQ(R"({"fetch":)" + std::to_string(period + 2) + "}", dataText(next));
    // With interval 100, the gap between consecutive timestamps must be at least 99, one below the
    // period, to allow for rounding.
    EXPECT_GE(next->getValue<Poco::Int64>("timestamp") - previous->getValue<Poco::Int64>("timestamp"), interval - 1);
    previous = next;
  }
}

TEST_F(PeriodicSubscriptionTest, AReportedChangeLoadsNothingAndWaitsForTheNextPeriod)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(1000);
  subscription->initialUpdate();
  updater.add(subscription);
  EXPECT_EQ(R"({"v":1})", dataText(kit.receive()));

  source.setData(ELEMENT, R"({"v":2})");
  // The change is only reported: fetchCount stays at 1, the initial load, and nothing is queued.
  subscription->subscribedDataChanged(ChangeOrigin::CLIENT);
  EXPECT_EQ(1u, source.fetchCount());
  EXPECT_TRUE(kit.receiveAll().empty());

  // The new value arrives only with the next period, up to 1000 ms later, still under the ELEMENT
  // event.
  const Poco::JSON::Object::Ptr next = kit.receive();
  EXPECT_EQ(R"({"v":2})", dataText(next));
  EXPECT_EQ(ELEMENT, next->getValue<std::string>("event"));
}

// The updater is attached as the subscription is made, before its acknowledgement and initial
// update are written: a change meanwhile waits for the initial update, which loads its data.
TEST_F(PeriodicSubscriptionTest, NothingIsSentBeforeTheInitialUpdate)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(10);
  updater.add(subscription);
  source.setData(ELEMENT, R"({"v":2})");
  subscription->subscribedDataChanged(ChangeOrigin::CLIENT);

  // Before the initial update a send attempt fails, and the idle time stays at least 1 ms so the
  // updater does not spin on it.
  EXPECT_FALSE(subscription->tryToSendUpdate());
  EXPECT_LE(1u, subscription->getIdleTime());
  EXPECT_TRUE(kit.receiveAll().empty());

  // The initial update loads at this moment, so it sends the value set after the change, not the
  // one present at subscribing.
  subscription->initialUpdate();
  EXPECT_EQ(R"({"v":2})", dataText(kit.receive()));
}

// A period whose data cannot be loaded sends nothing and is tried again after the retry wait
// (not in a tight loop), with the data the source answers then.
TEST_F(PeriodicSubscriptionTest, APeriodWhoseDataCannotBeLoadedIsLoadedAgainAfterTheRetryWait)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(1);
  subscription->initialUpdate();
  EXPECT_EQ(R"({"v":1})", dataText(kit.receive()));
  source.setRefusing(true);
  while (!subscription->canSendNow())
  {
    std::this_thread::yield();
  }

  EXPECT_FALSE(subscription->tryToSendUpdate());
  // Each refused load returns false and raises the idle time: one RETRY_WITHOUT_DATA_MS after the
  // first, twice that after the second.
  EXPECT_EQ(PeriodicSubscriptionObject::RETRY_WITHOUT_DATA_MS, subscription->getIdleTime());
  EXPECT_FALSE(subscription->tryToSendUpdate());
  EXPECT_EQ(2 * PeriodicSubscriptionObject::RETRY_WITHOUT_DATA_MS, subscription->getIdleTime());
  EXPECT_TRUE(kit.receiveAll().empty());

  source.setRefusing(false);
  source.setData(ELEMENT, R"({"v":2})");
  updater.add(subscription);
  EXPECT_EQ(R"({"v":2})", dataText(kit.receive()));
}

TEST_F(PeriodicSubscriptionTest, TheIdleTimeIsTheRestOfThePeriodOrABriefRetryWhileThereIsNoDataYet)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr shortPeriod = subscribe(4);
  // Before any data, a 4 ms period already reports 4, while a 60000 ms period reports only
  // RETRY_WITHOUT_DATA_MS.
  EXPECT_EQ(4u, shortPeriod->getIdleTime());
  SubscriptionObjectPtr subscription = subscribe(60000);
  EXPECT_EQ(PeriodicSubscriptionObject::RETRY_WITHOUT_DATA_MS, subscription->getIdleTime());
  EXPECT_FALSE(subscription->tryToSendUpdate());

  subscription->initialUpdate();
  // Once data is loaded, the idle time is the rest of the period: a little time has passed since
  // the initial update, so it lies between 50000 and 60000.
  EXPECT_GT(subscription->getIdleTime(), 50000u);
  EXPECT_LE(subscription->getIdleTime(), 60000u);
  EXPECT_GT(subscription.cast<PeriodicSubscriptionObject>()->nextPeriodicUpdate(), 50000 * 1000);
}

TEST_F(PeriodicSubscriptionTest, AttachingSchedulesItAndDetachingWarnsThatNoSchedulerIsSet)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(50);
  updater.add(subscription);
  subscription->initialUpdate();
  kit.receive();
  kit.receive();

  // Removing the subscription from the updater is expected to leave the warning about a missing
  // scheduler in the log.
  updater.remove(subscription);
  EXPECT_TRUE(log.contains("Warning: schedule: scheduler not set, subscription object is not fully initialised"));
}

TEST_F(PeriodicSubscriptionTest, AnEndedSubscriptionSendsNoMorePeriods)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(1000);
  subscription->initialUpdate();
  kit.receive();
  subscription->end();
  subscription->subscribedDataChanged(ChangeOrigin::CLIENT);

  // After end, even with a reported change, a send attempt answers true yet writes nothing.
  EXPECT_TRUE(subscription->tryToSendUpdate());
  EXPECT_TRUE(kit.receiveAll().empty());
}

}  // namespace
}  // namespace Service
}  // namespace Zuno
