#include <string>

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

class PeriodicSubscriptionTest : public ::testing::Test
{
protected:
  SubscriptionObjectPtr subscribe(Poco::Int64 intervalMs)
  {
    return SubscriptionObject::Create(kit.proxy(), subscribeRequest(ELEMENT, intervalMs), &source);
  }

  Zuno::testing::LogRecorder log;
  SubscriptionTestKit kit;
  FakeSubscriptionDataSource source;
  SubscriptionUpdater updater;
};

TEST_F(PeriodicSubscriptionTest, EachPeriodSendsTheSameDataWithAFreshTimestamp)
{
  const Poco::Int64 interval = 100;
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(interval);
  ASSERT_FALSE(subscription.cast<PeriodicSubscriptionObject>().isNull());
  subscription->initialUpdate();
  updater.add(subscription);

  Poco::JSON::Object::Ptr previous = kit.receive();
  for (int period = 0; period < 3; ++period)
  {
    const Poco::JSON::Object::Ptr next = kit.receive();
    EXPECT_EQ(dataText(previous), dataText(next));
    EXPECT_GE(next->getValue<Poco::Int64>("timestamp") - previous->getValue<Poco::Int64>("timestamp"), interval - 1);
    previous = next;
  }
  EXPECT_EQ(1u, source.fetchCount());
}

TEST_F(PeriodicSubscriptionTest, AReportedChangeWaitsForTheNextPeriod)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(1000);
  subscription->initialUpdate();
  updater.add(subscription);
  EXPECT_EQ(R"({"v":1})", dataText(kit.receive()));

  source.setData(ELEMENT, R"({"v":2})");
  const SharedNotificationPtr changed = subscribe(0)->loadSharedNotification();
  const SharedNotificationPtr kept = subscription->subscribedDataChanged(changed);
  EXPECT_EQ(changed.get(), kept.get());
  EXPECT_TRUE(kit.receiveAll().empty());

  const Poco::JSON::Object::Ptr next = kit.receive();
  EXPECT_EQ(R"({"v":2})", dataText(next));
  EXPECT_EQ(ELEMENT, next->getValue<std::string>("event"));
}

TEST_F(PeriodicSubscriptionTest, AChangeWithoutDataIsLoadedAtOnceOnTheReportingThread)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(60000);
  subscription->initialUpdate();
  source.setData(ELEMENT, R"({"v":2})");

  const SharedNotificationPtr loaded = subscription->subscribedDataChanged(SharedNotificationPtr());

  EXPECT_EQ(2u, source.fetchCount());
  ASSERT_NE(nullptr, loaded);
  EXPECT_EQ(2, loaded->notification().getDataAsJsonObject()->getValue<int>("v"));
  EXPECT_FALSE(subscription->tryToSendUpdate());
  EXPECT_TRUE(kit.receiveAll().size() == 1u);
}

// The updater is attached as the subscription is made, before its acknowledgement and initial
// update are written: data a change brings meanwhile waits for the first period after them.
TEST_F(PeriodicSubscriptionTest, NothingIsSentBeforeTheInitialUpdate)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(10);
  updater.add(subscription);
  source.setData(ELEMENT, R"({"v":2})");
  subscription->subscribedDataChanged(SharedNotificationPtr());

  EXPECT_FALSE(subscription->tryToSendUpdate());
  EXPECT_LE(1u, subscription->getIdleTime());
  EXPECT_TRUE(kit.receiveAll().empty());

  subscription->initialUpdate();
  EXPECT_EQ(R"({"v":2})", dataText(kit.receive()));
}

TEST_F(PeriodicSubscriptionTest, AChangeWhoseDataCannotBeLoadedKeepsTheNewestDataForTheNextPeriod)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(200);
  subscription->initialUpdate();
  EXPECT_EQ(R"({"v":1})", dataText(kit.receive()));
  source.setData(ELEMENT, R"({"v":2})");
  subscription->subscribedDataChanged(SharedNotificationPtr());
  source.setRefusing(true);

  EXPECT_EQ(nullptr, subscription->subscribedDataChanged(SharedNotificationPtr()));
  updater.add(subscription);

  EXPECT_EQ(R"({"v":2})", dataText(kit.receive()));
}

TEST_F(PeriodicSubscriptionTest, TheIdleTimeIsTheRestOfThePeriodOrABriefRetryWhileThereIsNoDataYet)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr shortPeriod = subscribe(4);
  EXPECT_EQ(4u, shortPeriod->getIdleTime());
  SubscriptionObjectPtr subscription = subscribe(60000);
  EXPECT_EQ(PeriodicSubscriptionObject::RETRY_WITHOUT_DATA_MS, subscription->getIdleTime());
  EXPECT_FALSE(subscription->tryToSendUpdate());

  subscription->initialUpdate();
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

  updater.remove(subscription);
  EXPECT_TRUE(log.contains("Warning: schedule: scheduler not set, subscription object is not fully initialised"));
}

TEST_F(PeriodicSubscriptionTest, AnEndedSubscriptionSendsNoMorePeriods)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(1000);
  subscription->subscribedDataChanged(SharedNotificationPtr());  // the data of the first period, due at once
  subscription->end();

  EXPECT_TRUE(subscription->tryToSendUpdate());
  EXPECT_TRUE(kit.receiveAll().empty());
}

}  // namespace
}  // namespace Service
}  // namespace Zuno
