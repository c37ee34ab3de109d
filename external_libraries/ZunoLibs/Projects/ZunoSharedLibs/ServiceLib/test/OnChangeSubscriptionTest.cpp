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
#include "SubscriptionHandling/SharedLoads.h"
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

  /// A subscription at the updater, whose initial update the client has read.
  SubscriptionObjectPtr started(const std::string& event, Poco::Int64 updateLimitMs)
  {
    SubscriptionObjectPtr subscription = subscribe(event, updateLimitMs);
    updater.add(subscription);
    subscription->initialUpdate();
    kit.receive();
    return subscription;
  }

  /// Waits until count subscriptions have joined their connection's line for room.
  bool joinedLine(std::size_t count)
  {
    return log.waitFor("subscription waits for room in its connection's line", count);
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
  subscription->subscribedDataChanged(ChangeOrigin::CLIENT);
  source.setData(ELEMENT, R"({"v":3})");
  subscription->subscribedDataChanged(ChangeOrigin::CLIENT);
  const auto atOnce = kit.receiveAll();
  ASSERT_EQ(1u, atOnce.size());
  EXPECT_EQ(R"({"v":1})", dataText(atOnce[0]));

  EXPECT_EQ(R"({"v":3})", dataText(kit.receive()));
  EXPECT_GE(subscription->getLastUpdate() - firstSend, limit);
  EXPECT_EQ(2u, source.fetchCount());
  EXPECT_TRUE(kit.receiveAll().empty());
}

// A change marks and loads nothing on the thread that reports it: the updater loads the newest
// data at its turn.
TEST_F(OnChangeSubscriptionTest, AChangeLoadsNothingWhereItIsReportedAndTheUpdaterSendsEveryChangeOfTheData)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(ELEMENT, 0);
  subscription->initialUpdate();
  EXPECT_EQ(R"({"v":1})", dataText(kit.receive()));

  source.setData(ELEMENT, R"({"v":2})");
  subscription->subscribedDataChanged(ChangeOrigin::CLIENT);
  EXPECT_EQ(1u, source.fetchCount());
  updater.add(subscription);
  subscription->schedule();
  EXPECT_EQ(R"({"v":2})", dataText(kit.receive()));

  subscription->subscribedDataChanged(ChangeOrigin::CLIENT);  // the same data: nothing is sent
  ASSERT_TRUE(log.waitFor("sendUpdate: data is unchanged - skip update"));
  source.setData(ELEMENT, R"({"v":3})");
  subscription->subscribedDataChanged(ChangeOrigin::CLIENT);
  EXPECT_EQ(R"({"v":3})", dataText(kit.receive()));
  EXPECT_TRUE(kit.receiveAll().empty());
}

// A change the application wrote is loaded ahead of the clients' work until it is served; the
// next change, a client's, is loaded as the clients' work again.
TEST_F(OnChangeSubscriptionTest, AChangeTheApplicationWroteIsLoadedAsItsUntilItIsServed)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = started(ELEMENT, 0);
  EXPECT_EQ(std::vector<ChangeOrigin>{ChangeOrigin::CLIENT}, source.fetchOrigins());
  struct Step
  {
    ChangeOrigin origin;
    int value;
  };
  for (const Step& step : {Step{ChangeOrigin::APPLICATION, 2}, Step{ChangeOrigin::CLIENT, 3},
                           Step{ChangeOrigin::APPLICATION, 4}})
  {
    source.setData(ELEMENT, R"({"v":)" + std::to_string(step.value) + "}");
    subscription->subscribedDataChanged(step.origin);
    EXPECT_EQ(R"({"v":)" + std::to_string(step.value) + "}", dataText(kit.receive()));
    EXPECT_EQ(step.origin, source.fetchOrigins().back());
    EXPECT_FALSE(subscription->isUrgent());
  }
}

// The subscriptions of a group (one path and query) load once for a change: the first to load
// keeps the answer among the shared loads, the others take it and write it with their events.
TEST_F(OnChangeSubscriptionTest, AGroupsAnswerIsLoadedOnceAndWrittenWithEachSubscriptionsEvent)
{
  SharedLoads loads;
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr first = SubscriptionObject::Create(kit.proxy(), subscribeRequest(ELEMENT, -1, 0), &source, &loads);
  SubscriptionObjectPtr second =
    SubscriptionObject::Create(kit.proxy(), subscribeRequest(ELEMENT + "#b", -1, 0), &source, &loads);
  first->initialUpdate();
  second->initialUpdate();
  source.setData(ELEMENT, R"({"v":2})");
  loads.changeReported();
  const std::size_t fetches = source.fetchCount();

  first->subscribedDataChanged(ChangeOrigin::CLIENT);
  second->subscribedDataChanged(ChangeOrigin::CLIENT);
  EXPECT_TRUE(first->tryToSendUpdate());
  EXPECT_TRUE(second->tryToSendUpdate());

  EXPECT_EQ(fetches + 1, source.fetchCount());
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
  subscription->subscribedDataChanged(ChangeOrigin::CLIENT);
  EXPECT_TRUE(subscription->tryToSendUpdate());
  source.setData("/svc/res", R"([{"id":"a","v":2},{"id":"b","v":1}])");
  subscription->subscribedDataChanged(ChangeOrigin::CLIENT);
  EXPECT_TRUE(subscription->tryToSendUpdate());

  const auto received = kit.receiveAll();
  ASSERT_EQ(2u, received.size());
  EXPECT_EQ(R"([{"id":"a","v":2},{"id":"b","v":1}])", dataText(received[1]));
}

TEST_F(OnChangeSubscriptionTest, AChangeBeforeTheInitialUpdateIsServedAfterItWithTheDataOfThatTime)
{
  source.setData(ELEMENT, R"({"fetch":$FETCH})");
  SubscriptionObjectPtr subscription = subscribe(ELEMENT, 50);
  updater.add(subscription);

  subscription->subscribedDataChanged(ChangeOrigin::CLIENT);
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

// A load that answers while a newer change came is newer than anything sent: it goes out when
// it differs, but the mark stays for the newer change, so that the last notification carries
// the newest data.
TEST_F(OnChangeSubscriptionTest, ALoadDuringWhichANewerChangeCameLeavesTheMarkForIt)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(ELEMENT, 0);
  subscription->initialUpdate();
  EXPECT_EQ(R"({"v":1})", dataText(kit.receive()));
  source.setData(ELEMENT, R"({"v":2})");
  subscription->subscribedDataChanged(ChangeOrigin::CLIENT);

  source.holdNextFetch();
  bool served = true;
  std::thread updaterTurn([&] { served = subscription->tryToSendUpdate(); });
  ASSERT_TRUE(source.waitForHeldFetch());  // the load has read {"v":2} and is held
  source.setData(ELEMENT, R"({"v":3})");
  subscription->subscribedDataChanged(ChangeOrigin::CLIENT);
  source.releaseHeldFetch();
  updaterTurn.join();

  EXPECT_FALSE(served);
  EXPECT_EQ(R"({"v":2})", dataText(kit.receive()));
  updater.add(subscription);
  subscription->schedule();
  EXPECT_EQ(R"({"v":3})", dataText(kit.receive()));
  EXPECT_TRUE(kit.receiveAll().empty());
}

// Huge timings are what a client may ask for: the arithmetic saturates instead of overflowing
// (the sanitizer build would stop), and the updater is not made to wait less than it should.
TEST_F(OnChangeSubscriptionTest, TheLongestUpdateLimitSaturatesTheIdleTime)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(ELEMENT, Command::WebSocketRequestObject::MAX_TIMING_MS);
  subscription->initialUpdate();
  source.setData(ELEMENT, R"({"v":2})");
  subscription->subscribedDataChanged(ChangeOrigin::CLIENT);

  EXPECT_FALSE(subscription->canSendNow());
  EXPECT_EQ(std::numeric_limits<Poco::UInt32>::max(), subscription->getIdleTime());
  EXPECT_FALSE(subscription->tryToSendUpdate());
  EXPECT_EQ(1u, kit.receiveAll().size());
}

// The updater's load of a mark fails (the data thread did not answer in time); the mark stays,
// the next try comes no sooner than the retry wait, which doubles with every further failure,
// and sends the data the source answers then. A load that answered ends the count.
TEST_F(OnChangeSubscriptionTest, AChangeWhoseLoadFailsStaysMarkedUntilTheDataAnswers)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(ELEMENT, 0);
  subscription->initialUpdate();
  source.setData(ELEMENT, R"({"v":2})");
  source.failNextFetches(2);
  subscription->subscribedDataChanged(ChangeOrigin::CLIENT);

  EXPECT_FALSE(subscription->tryToSendUpdate());
  EXPECT_TRUE(log.contains("Error: Failed to retrieve subscription data for subscription " + ELEMENT));
  EXPECT_EQ(OnChangeSubscriptionObject::RETRY_WITHOUT_DATA_MS, subscription->getIdleTime());
  EXPECT_FALSE(subscription->tryToSendUpdate());
  EXPECT_TRUE(log.contains("Debug: tryToSendUpdate: data could not be loaded - change kept pending, next try in 20ms."));
  EXPECT_EQ(20u, subscription->getIdleTime());
  EXPECT_TRUE(subscription->tryToSendUpdate());

  const auto received = kit.receiveAll();
  ASSERT_EQ(2u, received.size());
  EXPECT_EQ(R"({"v":2})", dataText(received[1]));

  source.failNextFetches(1);
  subscription->subscribedDataChanged(ChangeOrigin::CLIENT);
  EXPECT_FALSE(subscription->tryToSendUpdate());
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
  subscription->subscribedDataChanged(ChangeOrigin::CLIENT);

  std::vector<Poco::UInt32> waits{subscription->getIdleTime()};
  for (int attempt = 0; attempt < 8; ++attempt)
  {
    EXPECT_FALSE(subscription->tryToSendUpdate());
    waits.push_back(subscription->getIdleTime());
  }
  EXPECT_EQ((std::vector<Poco::UInt32>{0, 10, 20, 40, 80, 160, 320, 640, 1000}), waits);
  EXPECT_EQ(1u, kit.receiveAll().size());
}

// With the updater: the data source fails the updater's first two loads; the client still gets
// the newest data.
TEST_F(OnChangeSubscriptionTest, TheUpdaterServesAChangeOnceItsDataCanBeLoadedAgain)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(ELEMENT, 0);
  updater.add(subscription);
  subscription->initialUpdate();
  EXPECT_EQ(R"({"v":1})", dataText(kit.receive()));

  source.setData(ELEMENT, R"({"v":2})");
  source.failNextFetches(2);
  subscription->subscribedDataChanged(ChangeOrigin::CLIENT);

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
  subscription->subscribedDataChanged(ChangeOrigin::CLIENT);

  EXPECT_TRUE(subscription->tryToSendUpdate());
  const auto received = kit.receiveAll();
  ASSERT_EQ(2u, received.size());
  EXPECT_EQ("error", received[1]->getValue<std::string>("type"));
  EXPECT_EQ(410, received[1]->getValue<int>("code"));
  EXPECT_EQ("element has gone", received[1]->getValue<std::string>("message"));
}

// The subscription is taken out (ended) while the updater's load for its mark is in flight:
// what the load answers is not written afterwards.
TEST_F(OnChangeSubscriptionTest, AnEndedSubscriptionWritesNothingOfALoadInFlight)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(ELEMENT, 0);
  subscription->subscribedDataChanged(ChangeOrigin::CLIENT);  // before the initial update: marked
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

// A mark left when the subscription ends is not served: nothing is loaded or sent for it.
TEST_F(OnChangeSubscriptionTest, AnEndedSubscriptionServesNoMark)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = subscribe(ELEMENT, 300);
  subscription->initialUpdate();
  source.setData(ELEMENT, R"({"v":2})");
  subscription->subscribedDataChanged(ChangeOrigin::CLIENT);  // marked while the update limit runs
  ASSERT_FALSE(subscription->canSendNow());
  subscription->end();
  while (!subscription->canSendNow())
  {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  EXPECT_TRUE(subscription->tryToSendUpdate());
  subscription->subscribedDataChanged(ChangeOrigin::CLIENT);
  EXPECT_TRUE(subscription->tryToSendUpdate());
  EXPECT_EQ(1u, source.fetchCount());
  EXPECT_EQ(1u, kit.receiveAll().size());
}

// A change seen by many subscriptions of one connection goes out as fast as the client reads:
// what finds no room in the connection's send queue waits as a mark, without its answer, and
// while the client reads nothing the waiting subscriptions load nothing more. Once it reads,
// it gets every subscription's newest data without its connection overflowing.
TEST_F(OnChangeSubscriptionTest, AChangeThatFindsNoRoomWaitsAsAMarkUntilTheClientReads)
{
  const std::string pad(256 * 1024, 'x');
  source.setData(ELEMENT, R"({"v":1,"pad":")" + pad + R"("})");
  // A window of its own, which reading does not widen: the sockets hold little of what is sent.
  kit.client().socket.setReceiveBufferSize(16 * 1024);
  std::vector<SubscriptionObjectPtr> subscriptions;
  for (int i = 0; i < 32; ++i)  // twice the queue's bound in all
  {
    subscriptions.push_back(started(ELEMENT + "#" + std::to_string(i), 0));
  }
  // A small send buffer: what is written stays in the queue until the client reads.
  Poco::Net::WebSocket serverSide(*kit.proxy().websocket());
  serverSide.setSendBufferSize(4096);
  source.setData(ELEMENT, R"({"v":2,"pad":")" + pad + R"("})");

  for (SubscriptionObjectPtr& subscription : subscriptions)
  {
    subscription->subscribedDataChanged(ChangeOrigin::CLIENT);
  }
  // Half the queue's bound and what the sockets take went out; the first that found no room
  // waits, and the others wait behind it without loading.
  const auto waiting = [&subscriptions] {
    return std::count_if(subscriptions.begin(), subscriptions.end(),
                         [](SubscriptionObjectPtr& each) { return each->isWaitingForRoom(); });
  };
  while (waiting() == 0)
  {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto retried = [this](std::size_t tries) {  // by the first waiter
    const std::size_t retries = log.count("Debug: re-schedule subscription");
    while (log.count("Debug: re-schedule subscription") < retries + tries)
    {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  // The sockets take what they take of the queue meanwhile, and room for one more may come.
  std::size_t fetches = 0;
  while (fetches != source.fetchCount())
  {
    fetches = source.fetchCount();
    retried(5);
  }
  EXPECT_LT(fetches, 32u + 24u);  // not one load for each: the waiting ones keep marks
  retried(10);
  EXPECT_EQ(fetches, source.fetchCount());
  EXPECT_GE(waiting(), 16);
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

struct LineCase
{
  const char* name;
  /// The small one marked by a change the application wrote once all wait; none: -1.
  int urgent;
};

class ALineForRoom : public OnChangeSubscriptionTest, public ::testing::WithParamInterface<LineCase>
{
};

// A connection's waiting subscriptions get room the one sent nothing for longest first: a large
// notification that changes seldom is not kept waiting by small ones that wait before it, however
// much sooner their sizes would fit; one that leaves the line keeps nobody from a turn. What the
// application wrote goes before all of them.
TEST_P(ALineForRoom, GivesRoomToWhatTheApplicationWroteThenToTheOneSentNothingForLongest)
{
  const std::string large = "/svc/res/00000000-0000-4000-8000-00000000000a";
  const std::string small = "/svc/res/00000000-0000-4000-8000-00000000000b";
  source.setData(large, R"({"v":1,"pad":")" + std::string(512 * 1024, 'x') + R"("})");
  source.setData(small, R"({"v":1})");
  kit.client().socket.setReceiveBufferSize(64 * 1024);
  SubscriptionObjectPtr waitingFirst = started(large, 0);
  SubscriptionObjectPtr removed = started(large + "#removed", 0);
  std::vector<SubscriptionObjectPtr> smalls;
  for (int i = 0; i < 8; ++i)
  {
    smalls.push_back(started(small + "#" + std::to_string(i), 0));
  }
  // Replies fill the queue past half its bound while the client reads nothing.
  Poco::Net::WebSocket serverSide(*kit.proxy().websocket());
  serverSide.setSendBufferSize(4096);
  const std::string filler = R"({"filler":")" + std::string(64 * 1024, 'f') + R"("})";
  for (int i = 0; i < 40; ++i)
  {
    kit.proxy().write(filler);
  }
  source.setData(large, R"({"v":2,"pad":")" + std::string(512 * 1024, 'x') + R"("})");
  source.setData(small, R"({"v":2})");
  for (SubscriptionObjectPtr& subscription : smalls)
  {
    subscription->subscribedDataChanged(ChangeOrigin::CLIENT);
  }
  ASSERT_TRUE(joinedLine(smalls.size()));
  waitingFirst->subscribedDataChanged(ChangeOrigin::CLIENT);
  removed->subscribedDataChanged(ChangeOrigin::CLIENT);
  ASSERT_TRUE(joinedLine(smalls.size() + 2));
  updater.remove(removed);  // its place goes; the ones behind it keep theirs
  if (GetParam().urgent >= 0)
  {
    smalls[GetParam().urgent]->subscribedDataChanged(ChangeOrigin::APPLICATION);
  }

  // The client reads slowly: a filler at a time, each after the updater has tried again, so
  // that room comes a little at a time, as small ones would take it.
  std::vector<std::string> order;
  while (order.size() < 1 + smalls.size())
  {
    const std::size_t tries = log.count("Debug: re-schedule subscription");
    const Poco::JSON::Object::Ptr text = kit.receive();
    if (!text->has("filler"))
    {
      order.push_back(text->getValue<std::string>("event"));
      continue;
    }
    const auto anyWaits = [&] {
      return waitingFirst->isWaitingForRoom() ||
             std::any_of(smalls.begin(), smalls.end(), [](SubscriptionObjectPtr& each) { return each->isWaitingForRoom(); });
    };
    while (log.count("Debug: re-schedule subscription") < tries + 2 && anyWaits())
    {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  EXPECT_EQ(GetParam().urgent >= 0 ? small + "#" + std::to_string(GetParam().urgent) : large, order.front());
  EXPECT_TRUE(kit.receiveAll().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, ALineForRoom,
                         ::testing::Values(LineCase{"LargeFirst", -1}, LineCase{"UrgentSmallFirst", 5}),
                         [](const ::testing::TestParamInfo<LineCase>& param) { return std::string(param.param.name); });

// The first in a connection's line whose loads keep failing (its resource went, or the data
// thread does not answer) gives its turn to the next while it waits to try again: the others of
// its connection are served meanwhile.
TEST_F(OnChangeSubscriptionTest, AFirstInLineWhoseLoadsFailGivesItsTurnToTheNext)
{
  const std::string failing = "/svc/res/00000000-0000-4000-8000-00000000000c";  // no data: every load fails
  source.setData(ELEMENT, R"({"v":1})");
  kit.client().socket.setReceiveBufferSize(64 * 1024);
  SubscriptionObjectPtr first = subscribe(failing, 0);
  updater.add(first);
  first->initialUpdate();  // sent nothing ever: first in any line
  SubscriptionObjectPtr served = started(ELEMENT, 0);
  Poco::Net::WebSocket serverSide(*kit.proxy().websocket());
  serverSide.setSendBufferSize(4096);
  const std::string filler = R"({"filler":")" + std::string(64 * 1024, 'f') + R"("})";
  for (int i = 0; i < 40; ++i)
  {
    kit.proxy().write(filler);
  }
  first->subscribedDataChanged(ChangeOrigin::CLIENT);
  ASSERT_TRUE(joinedLine(1));
  source.setData(ELEMENT, R"({"v":2})");
  served->subscribedDataChanged(ChangeOrigin::CLIENT);
  ASSERT_TRUE(joinedLine(2));

  Poco::JSON::Object::Ptr text = kit.receive();
  while (text->has("filler"))
  {
    text = kit.receive();
  }
  EXPECT_EQ(R"({"v":2})", dataText(text));
  EXPECT_TRUE(first->isRetryingLoad());
}

// A subscription whose load failed once and that then finds no room waits in its connection's
// line at its place like any other: what failed before a try that loads nothing is no failure
// of that try. It is sent before a sibling marked after it.
TEST_F(OnChangeSubscriptionTest, ALoadThatFailedOnceCostsNoPlaceInTheLineForRoom)
{
  const std::string large = "/svc/res/00000000-0000-4000-8000-00000000000a";
  const std::string small = "/svc/res/00000000-0000-4000-8000-00000000000b";
  const std::string pad(512 * 1024, 'x');
  source.setData(large, R"({"v":1,"pad":")" + pad + R"("})");
  source.setData(small, R"({"v":$FETCH})");
  kit.client().socket.setReceiveBufferSize(64 * 1024);
  SubscriptionObjectPtr waiting = started(large, 0);
  SubscriptionObjectPtr sibling = started(small, 0);
  // Its load fails once, and while that load is in flight the client stops reading: its next
  // try finds no room and loads nothing.
  source.setData(large, R"({"v":2,"pad":")" + pad + R"("})");
  source.failNextFetches(1);
  source.holdNextFetch(large);
  waiting->subscribedDataChanged(ChangeOrigin::CLIENT);
  ASSERT_TRUE(source.waitForHeldFetch());
  Poco::Net::WebSocket serverSide(*kit.proxy().websocket());
  serverSide.setSendBufferSize(4096);
  const std::string filler = R"({"filler":")" + std::string(64 * 1024, 'f') + R"("})";
  for (int i = 0; i < 40; ++i)
  {
    kit.proxy().write(filler);
  }
  source.releaseHeldFetch();
  // It joins its connection's line although the count of its failed loads stands, and the
  // sibling marked now joins behind it.
  ASSERT_TRUE(joinedLine(1));
  EXPECT_TRUE(waiting->isRetryingLoad());
  sibling->subscribedDataChanged(ChangeOrigin::CLIENT);
  ASSERT_TRUE(joinedLine(2));

  std::vector<std::string> order;
  while (order.size() < 2)
  {
    const Poco::JSON::Object::Ptr text = kit.receive();
    if (!text->has("filler"))
    {
      order.push_back(text->getValue<std::string>("event"));
    }
  }
  EXPECT_EQ((std::vector<std::string>{large, small}), order);
}

// Loads that keep failing are tried again after their retry wait, however often the
// subscription is marked meanwhile, and also when the same try loaded a collection's element
// list: a mark every 2 ms for 300 ms gives the loads of the doubling waits (10, 20, 40, 80,
// 160 ms), not one a mark.
TEST_F(OnChangeSubscriptionTest, MarksAndAListLoadedMeanwhileKeepTheRetryWaitOfFailingLoads)
{
  for (const bool followsElements : {false, true})
  {
    SubscriptionUpdater following([](const SubscriptionObject&) { return true; });
    source.setData(ELEMENT, R"({"v":1})");
    SubscriptionObjectPtr subscription = subscribe(ELEMENT, 0);
    following.add(subscription);
    subscription->initialUpdate();
    kit.receive();
    source.setRefusing(true);
    const std::size_t before = source.fetchCount();
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300))
    {
      if (followsElements)
      {
        subscription->markElementsDue();
      }
      subscription->subscribedDataChanged(ChangeOrigin::CLIENT);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::size_t loads = source.fetchCount() - before;
    EXPECT_LE(loads, 8u) << followsElements;
    EXPECT_GE(loads, 3u) << followsElements;
    following.remove(subscription);
    source.setRefusing(false);
  }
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
