#include "SubscriptionHandling/SubscriptionManager.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Delegate.h>
#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "Command/WebSocketResponseObject.h"
#include "Logging/testing/LogRecorder.h"
#include "Message/MessageSync.h"
#include "ServiceLib/testing/DataThreadWork.h"
#include "ServiceLib/testing/FakeSubscriptionDataSource.h"
#include "SubscriptionHandling/PeriodicSubscriptionObject.h"
#include "SubscriptionTestKit.h"
#include "Time/Timestamp.h"
#include "Util/HeapTrim.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace Zuno {
namespace Service {
namespace {

using Command::HttpRequest;
using testing::ELEMENT;
using testing::FakeSubscriptionDataSource;
using testing::SubscriptionTestKit;
using testing::dataText;
using testing::listing;
using testing::subscribeRequest;
using testing::trace;

const std::string COLLECTION = "/svc/res";
const std::string FIRST = "/svc/res/00000000-0000-4000-8000-000000000001";
const std::string SECOND = "/svc/res/00000000-0000-4000-8000-000000000002";

/// With "updatelimit" when it is not negative.
Command::WebSocketRequestObject request(const std::string& type, const std::string& event, bool autosubscribe,
                                        Poco::Int64 updateLimitMs = -1)
{
  return Command::WebSocketRequestObject(
    R"({"type":")" + type + R"(","event":")" + event + R"(","autosubscribe":)" + (autosubscribe ? "true" : "false") +
    (updateLimitMs < 0 ? std::string() : R"(,"updatelimit":)" + std::to_string(updateLimitMs)) + "}");
}

class SubscriptionManagerTest : public ::testing::Test
{
protected:
  SubscriptionManagerTest()
  {
    manager.addedEvent += Poco::delegate(this, &SubscriptionManagerTest::onAdded);
    manager.removedEvent += Poco::delegate(this, &SubscriptionManagerTest::onRemoved);
  }
  ~SubscriptionManagerTest() override
  {
    manager.addedEvent -= Poco::delegate(this, &SubscriptionManagerTest::onAdded);
    manager.removedEvent -= Poco::delegate(this, &SubscriptionManagerTest::onRemoved);
  }

  SubscriptionObjectPtr subscribe(const Command::WebSocketRequestObject& request, std::size_t client = 0)
  {
    SubscriptionObjectPtr subscription = manager.addSubscription(kit.proxy(client), request, &source);
    if (subscription->getCancelError() == SUBSCRIPTION_ACCEPTED)
    {
      subscription->initialUpdate();
    }
    return subscription;
  }

  /// The collection, listing FIRST, subscribed with autosubscribe (update limit 0), and its
  /// element subscription to FIRST with its initial update.
  SubscriptionObjectPtr followCollectionOfFirst()
  {
    source.setData(COLLECTION, listing({FIRST}));
    source.setData(FIRST, R"({"v":1})");
    const SubscriptionObjectPtr collection = subscribe(request("subscribe", COLLECTION, true, 0));
    manager.handleAutoSubscribe(*collection);
    EXPECT_EQ((std::vector<std::string>{"data " + COLLECTION, "subscribe " + FIRST, "data " + FIRST}),
              trace(kit.receiveAll()));
    return collection;
  }

  void onAdded(SubscriptionAddedEventPayload& payload) { events.push_back("added " + payload.subscription.getUri().toString()); }
  void onRemoved(SubscriptionRemovedEventPayload& payload)
  {
    events.push_back("removed " + payload.subscription.getUri().toString());
  }

  Zuno::testing::LogRecorder log;
  SubscriptionTestKit kit{2};
  FakeSubscriptionDataSource source;
  SubscriptionManager manager;
  std::vector<std::string> events;
};

struct Refuse
{
  void check(SubscriptionSubscribingEventPayload& payload) { payload.subscription.cancel(SUBSCRIPTION_NOT_FOUND, "nothing"); }
};

TEST_F(SubscriptionManagerTest, AStoredSubscriptionIsAnnouncedOnceEachWayAndARefusedOneNeverStored)
{
  source.setData(ELEMENT, R"({"v":1})");
  const SubscriptionObjectPtr expanded = subscribe(subscribeRequest(COLLECTION + "?$expand=1"));
  EXPECT_EQ(SUBSCRIPTION_FORBIDDEN, expanded->getCancelError());
  EXPECT_EQ("expansion level not valid.", expanded->getCancelMessage());

  Refuse refuse;
  manager.subscribingEvent += Poco::delegate(&refuse, &Refuse::check);
  const SubscriptionObjectPtr refused = subscribe(subscribeRequest(ELEMENT));
  manager.subscribingEvent -= Poco::delegate(&refuse, &Refuse::check);
  EXPECT_EQ(SUBSCRIPTION_NOT_FOUND, refused->getCancelError());
  EXPECT_EQ("nothing", refused->getCancelMessage());
  EXPECT_EQ(0u, manager.getSubscriptionCount());

  EXPECT_EQ(SUBSCRIPTION_ACCEPTED, subscribe(subscribeRequest(ELEMENT + "?$expand=3"))->getCancelError());
  EXPECT_EQ(1u, manager.getSubscriptionCount());
  EXPECT_EQ(1u, manager.removeSubscription(kit.proxy(), request("unsubscribe", ELEMENT, false)));
  EXPECT_EQ(0u, manager.removeSubscription(kit.proxy(), request("unsubscribe", ELEMENT, false)));
  EXPECT_EQ((std::vector<std::string>{"added " + ELEMENT + "?$expand=3", "removed " + ELEMENT + "?$expand=3"}), events);
  EXPECT_EQ(1u, log.count("Debug: removeSubscription: no subscriptions found for connection to " +
                          kit.proxy().peerAddress().toString()));
}

TEST_F(SubscriptionManagerTest, OneConnectionHoldsAtMostItsCapOfSubscriptionsAndOthersAreNotHeldBack)
{
  for (Poco::UInt32 i = 0; i < SubscriptionManager::N_EVENT_SUB_MAX; ++i)
  {
    ASSERT_EQ(SUBSCRIPTION_ACCEPTED,
              manager.addSubscription(kit.proxy(), subscribeRequest(ELEMENT + "#" + std::to_string(i)), &source)
                ->getCancelError());
  }

  const SubscriptionObjectPtr refused = manager.addSubscription(kit.proxy(), subscribeRequest(ELEMENT + "#more"), &source);
  EXPECT_EQ(SUBSCRIPTION_UNAVAILABLE, refused->getCancelError());
  EXPECT_EQ("N_EVENT_SUB_MAX limit reached", refused->getCancelMessage());
  EXPECT_TRUE(log.contains("Warning: Subscription limit for websocket connection reached!"));
  EXPECT_EQ(SUBSCRIPTION_ACCEPTED, manager.addSubscription(kit.proxy(1), subscribeRequest(ELEMENT), &source)->getCancelError());
  EXPECT_EQ(1024u + 1u, manager.getSubscriptionCount());
}

TEST_F(SubscriptionManagerTest, TheEventsOfOneConnectionHoldAtMostTheirBoundAndAreGivenBackWithTheirSubscriptions)
{
  using testing::paddedEvent;
  const std::size_t longest = SubscriptionManager::N_EVENT_BYTES_SUB_MAX / SubscriptionManager::MAX_EVENT_BYTES;
  const auto add = [this](const std::string& event, std::size_t client = 0) {
    return manager.addSubscription(kit.proxy(client), subscribeRequest(event), &source);
  };
  const auto fill = [&] {
    for (std::size_t i = 0; i < longest; ++i)
    {
      ASSERT_EQ(SUBSCRIPTION_ACCEPTED,
                add(paddedEvent(SubscriptionManager::MAX_EVENT_BYTES, std::to_string(i)))->getCancelError());
    }
  };
  fill();
  EXPECT_EQ(SubscriptionManager::N_EVENT_BYTES_SUB_MAX, longest * SubscriptionManager::MAX_EVENT_BYTES);

  const SubscriptionObjectPtr refused = add(ELEMENT + "#short");
  EXPECT_EQ(SUBSCRIPTION_UNAVAILABLE, refused->getCancelError());
  EXPECT_EQ("N_EVENT_SUB_MAX limit reached", refused->getCancelMessage());
  EXPECT_EQ(SUBSCRIPTION_ACCEPTED, add(paddedEvent(SubscriptionManager::MAX_EVENT_BYTES), 1)->getCancelError());

  // An unsubscribe gives its event's bytes back, and so does the closing of the connection.
  EXPECT_EQ(1u, manager.removeSubscription(kit.proxy(), request("unsubscribe", ELEMENT + "#0", false)));
  EXPECT_EQ(SUBSCRIPTION_ACCEPTED, add(paddedEvent(SubscriptionManager::MAX_EVENT_BYTES, "again"))->getCancelError());
  EXPECT_EQ(SUBSCRIPTION_UNAVAILABLE, add(ELEMENT + "#short")->getCancelError());
  EXPECT_EQ(longest, manager.removeAllSubscriptions(kit.proxy()));
  fill();
}

TEST_F(SubscriptionManagerTest, ReleasingManySubscriptionsAsksForATrimAndLeavesItToTheWorker)
{
  Util::HeapTrim::trim();
  for (Poco::UInt32 i = 0; i < SubscriptionManager::N_EVENT_SUB_MAX; ++i)
  {
    ASSERT_EQ(SUBSCRIPTION_ACCEPTED,
              manager.addSubscription(kit.proxy(), subscribeRequest(ELEMENT + "#" + std::to_string(i)), &source)
                ->getCancelError());
  }
  EXPECT_FALSE(Util::HeapTrim::requested());
  EXPECT_EQ(SubscriptionManager::N_EVENT_SUB_MAX, manager.removeAllSubscriptions(kit.proxy()));
  EXPECT_TRUE(Util::HeapTrim::requested());
  Util::HeapTrim::trim();
}

TEST_F(SubscriptionManagerTest, AnEventLongerThanTheLimitIsABadSubscription)
{
  const SubscriptionObjectPtr refused = manager.addSubscription(
    kit.proxy(), subscribeRequest(testing::paddedEvent(SubscriptionManager::MAX_EVENT_BYTES + 1)), &source);
  EXPECT_EQ(SUBSCRIPTION_BAD_REQUEST, refused->getCancelError());
  EXPECT_EQ("Bad subscription.", refused->getCancelMessage());
  EXPECT_EQ(0u, manager.getSubscriptionCount());
}

// A subscribe that cannot be finished takes back itself alone, not the connection's other
// subscriptions to its path.
TEST_F(SubscriptionManagerTest, ASubscriptionThatCannotBeFinishedIsRemovedAgainAlone)
{
  source.setData(ELEMENT, R"({"v":$FETCH})");
  subscribe(subscribeRequest(ELEMENT + "?$fields=v", -1, 0));
  kit.receiveAll();
  struct Failing
  {
    void onAdded(SubscriptionAddedEventPayload&) { throw Poco::IllegalStateException("listener"); }
  } failing;
  manager.addedEvent += Poco::delegate(&failing, &Failing::onAdded);
  EXPECT_THROW(subscribe(subscribeRequest(ELEMENT)), Poco::IllegalStateException);
  manager.addedEvent -= Poco::delegate(&failing, &Failing::onAdded);
  EXPECT_EQ(1u, manager.getSubscriptionCount());

  manager.updateSubscriptionsFromRequest(HttpRequest::TYPE_POST, Command::RequestBase(ELEMENT), nullptr);
  EXPECT_EQ("data " + ELEMENT + "?$fields=v", trace({kit.receive()})[0]);
}

TEST_F(SubscriptionManagerTest, AChangeLoadsOnceForAGroupAndReachesOnlyTheSubscriptionsItConcerns)
{
  source.setData(FIRST, R"({"v":$FETCH})");
  source.setData(SECOND, R"({"w":1})");
  subscribe(subscribeRequest(FIRST, -1, 0), 0);
  subscribe(subscribeRequest(FIRST, -1, 0), 1);
  subscribe(subscribeRequest(SECOND, -1, 0), 0);
  kit.receiveAll(0);
  kit.receiveAll(1);
  const std::size_t before = source.fetchCount();

  manager.updateSubscriptionsFromRequest(HttpRequest::TYPE_POST, Command::RequestBase(FIRST), nullptr);
  for (std::size_t client : {0u, 1u})
  {
    EXPECT_EQ(FIRST, kit.receive(client)->getValue<std::string>("event"));
  }
  EXPECT_EQ(before + 1, source.fetchCount());
  EXPECT_TRUE(kit.receiveAll(0).empty());
  EXPECT_TRUE(kit.receiveAll(1).empty());
}

// Elements written together are told as one change: a group is notified when one of the changes
// that reach it concerns it, whichever, and never when none does; an element with a search is
// concerned whatever its change wrote (a GET of it answers whatever the search says), and a
// list's free-text search by any write, as an element may have left it.
TEST_F(SubscriptionManagerTest, ElementsWrittenTogetherReachTheSubscriptionsOneOfThemConcerns)
{
  const std::string third = "/svc/res/00000000-0000-4000-8000-000000000003";
  for (const std::string& path : {COLLECTION, FIRST, SECOND, third})
  {
    source.setData(path, R"({"v":$FETCH})");
  }
  std::vector<std::string> concerned{FIRST,        FIRST + "?$q=foo", COLLECTION + "?$fields=a", COLLECTION + "?$q=baz",
                                     SECOND + "?$q=foo"};
  for (const std::string& event : {concerned[2], concerned[3], COLLECTION + "?$fields=z", concerned[0], concerned[1],
                                   SECOND + "?$fields=z", concerned[4], third})
  {
    subscribe(subscribeRequest(event, -1, 0));
  }
  // In the order the notifications are sorted in.
  std::sort(concerned.begin(), concerned.end());
  kit.receiveAll();
  const std::size_t before = source.fetchCount();

  const Command::RequestBase first(FIRST);
  const Command::RequestBase second(SECOND);
  Poco::JSON::Object firstWritten;
  firstWritten.set("b", 1);
  firstWritten.set("label", "foo");
  Poco::JSON::Object secondWritten;
  secondWritten.set("a", 2);
  secondWritten.set("label", "bar");
  manager.updateSubscriptionsFromChanges(HttpRequest::TYPE_POST,
                                         {{&first, &firstWritten}, {&second, &secondWritten}});

  std::vector<std::string> notified;
  for (std::size_t i = 0; i < concerned.size(); ++i)
  {
    notified.push_back(kit.receive()->getValue<std::string>("event"));
  }
  std::sort(notified.begin(), notified.end());
  EXPECT_EQ(concerned, notified);
  EXPECT_TRUE(kit.receiveAll().empty());
  EXPECT_EQ(before + concerned.size(), source.fetchCount());
}

// A change reported on a data thread that is being stopped marks no subscription: the service
// stops, and its subscriptions end unnotified, however many they are.
TEST_F(SubscriptionManagerTest, AChangeOnADataThreadThatIsStoppedMeanwhileReachesNoSubscription)
{
  Util::MessageSync dataThread;
  dataThread.start();
  source.setData(FIRST, R"({"v":$FETCH})");
  for (std::size_t client : {0u, 1u})
  {
    subscribe(subscribeRequest(FIRST, -1, 0), client);
    kit.receiveAll(client);
  }
  const std::size_t before = source.fetchCount();
  Poco::SharedPtr<Poco::SynchronizedObject> done(new Poco::SynchronizedObject());
  ASSERT_TRUE(dataThread.enqueueDataMessage(new testing::DataThreadWork(done, [&] {
    dataThread.stop();
    manager.updateSubscriptionsFromRequest(HttpRequest::TYPE_POST, Command::RequestBase(FIRST), nullptr);
  }), Util::MESSAGE_PRIO_DATA));
  ASSERT_TRUE(done->tryWait(10000));

  EXPECT_TRUE(kit.receiveAll(0).empty());
  EXPECT_TRUE(kit.receiveAll(1).empty());
  EXPECT_EQ(before, source.fetchCount());
}

// Subscriptions that differ only in their fragment form one group: a change loads their answer
// once, and each client gets that answer with its own event, stamped when it was sent.
TEST_F(SubscriptionManagerTest, AChangeGivesEverySubscriptionOfAGroupTheOneAnswerWithItsOwnEvent)
{
  source.setData(FIRST, R"({"v":$FETCH})");
  const std::vector<std::pair<std::string, std::size_t>> subscriptions{
    {FIRST, 0}, {FIRST + "#a", 0}, {FIRST + "#a/b", 1}, {FIRST + "#b", 1}};
  for (const auto& subscription : subscriptions)
  {
    subscribe(subscribeRequest(subscription.first, -1, 0), subscription.second);
  }
  kit.receiveAll(0);
  kit.receiveAll(1);
  const std::size_t before = source.fetchCount();
  const Poco::Int64 changedAt = Timestamp::createTimestamp().asMilliseconds();

  manager.updateSubscriptionsFromRequest(HttpRequest::TYPE_POST, Command::RequestBase(FIRST), nullptr);

  std::vector<Poco::JSON::Object::Ptr> received;
  for (std::size_t client : {0u, 0u, 1u, 1u})
  {
    received.push_back(kit.receive(client));
  }
  EXPECT_EQ(before + 1, source.fetchCount());
  EXPECT_TRUE(kit.receiveAll(0).empty());
  EXPECT_TRUE(kit.receiveAll(1).empty());
  for (std::size_t i = 0; i < received.size(); ++i)
  {
    EXPECT_EQ(subscriptions[i].first, received[i]->getValue<std::string>("event"));
    EXPECT_EQ(R"({"v":)" + std::to_string(before + 1) + "}", dataText(received[i]));
    EXPECT_GE(received[i]->getValue<Poco::Int64>("timestamp"), changedAt);
  }
}

// A change that comes while the update limits of a group run is served by the updater once the
// limits have passed: the first of the group loads, the others get its answer.
TEST_F(SubscriptionManagerTest, AChangeServedAfterTheUpdateLimitsIsLoadedOnceForTheGroup)
{
  source.setData(FIRST, R"({"v":$FETCH})");
  for (int i = 0; i < 4; ++i)
  {
    subscribe(subscribeRequest(FIRST + "#" + std::to_string(i), -1, 300), static_cast<std::size_t>(i % 2));
  }
  kit.receiveAll(0);
  kit.receiveAll(1);
  const std::size_t before = source.fetchCount();

  manager.updateSubscriptionsFromRequest(HttpRequest::TYPE_POST, Command::RequestBase(FIRST), nullptr);

  std::vector<std::string> data;
  for (std::size_t client : {0u, 0u, 1u, 1u})
  {
    data.push_back(dataText(kit.receive(client)));
  }
  EXPECT_EQ(before + 1, source.fetchCount());
  EXPECT_EQ(std::vector<std::string>(4, R"({"v":)" + std::to_string(before + 1) + "}"), data);
}

// The initial update that the shared loads serve carries the time it is sent, not the time the
// answer was loaded for an earlier subscription of its group.
TEST_F(SubscriptionManagerTest, ASharedInitialAnswerIsStampedWhenItIsSent)
{
  source.setData(FIRST, R"({"v":1})");
  subscribe(subscribeRequest(FIRST + "#first", -1, 0));
  const Poco::Int64 first = kit.receiveAll().back()->getValue<Poco::Int64>("timestamp");
  while (Timestamp::createTimestamp().asMilliseconds() <= first)
  {
    std::this_thread::yield();  // until the clock has moved on
  }

  subscribe(subscribeRequest(FIRST + "#second", -1, 0));

  EXPECT_EQ(1u, source.fetchCount());
  EXPECT_GT(kit.receiveAll().back()->getValue<Poco::Int64>("timestamp"), first);
}

// A periodic subscription detached from the updater as it is removed is no fault of the engine:
// no warning, whether its client unsubscribes or its connection goes.
TEST_F(SubscriptionManagerTest, RemovingAPeriodicSubscriptionWarnsOfNothing)
{
  source.setData(FIRST, R"({"v":1})");
  source.setData(SECOND, R"({"w":1})");
  subscribe(subscribeRequest(FIRST, 60000));
  subscribe(subscribeRequest(SECOND, 60000));
  EXPECT_EQ(1u, manager.removeSubscription(kit.proxy(), request("unsubscribe", FIRST, false)));
  EXPECT_EQ(1u, manager.removeAllSubscriptions(kit.proxy()));

  EXPECT_EQ(0u, log.count("Warning: schedule: scheduler not set, subscription object is not fully initialised"));
  EXPECT_EQ(2u, log.count("Debug: schedule: subscription has ended - not scheduled"));
}

// Subscriptions to one page made one after the other load it once while no change comes in
// between; a change is loaded once for the page's on-change subscriptions, and a subscription
// made after it gets that answer. The periodic ones keep nothing between their periods.
TEST_F(SubscriptionManagerTest, ManySubscriptionsToOnePageLoadItOnce)
{
  source.setData(COLLECTION, listing({FIRST, SECOND}), R"({"limit":2,"total":2,"totalPages":1})");
  for (int i = 0; i < 8; ++i)
  {
    subscribe(subscribeRequest(COLLECTION + "?$limit=50#" + std::to_string(i), -1, 0), i % 2);
    subscribe(subscribeRequest(COLLECTION + "?$limit=50#p" + std::to_string(i), 60000), i % 2);
  }
  EXPECT_EQ(1u, source.fetchCount());
  kit.receiveAll(0);
  kit.receiveAll(1);

  source.setData(COLLECTION, listing({FIRST}), R"({"limit":2,"total":1,"totalPages":1})");
  manager.updateSubscriptionsFromRequest(HttpRequest::TYPE_DELETE, Command::RequestBase(SECOND), nullptr);
  for (int i = 0; i < 8; ++i)
  {
    EXPECT_EQ(listing({FIRST}), dataText(kit.receive(i % 2)));
  }
  EXPECT_EQ(2u, source.fetchCount());
  subscribe(subscribeRequest(COLLECTION + "?$limit=50#late", -1, 0));
  EXPECT_EQ(2u, source.fetchCount());
  const auto received = kit.receiveAll();
  EXPECT_EQ(listing({FIRST}), dataText(received.back()));
}

// A subscription's initial load is under way when a change is reported: what it loaded is
// older than the change and is not handed to the next subscription of its group, which gets
// the data of the change.
TEST_F(SubscriptionManagerTest, AnInitialLoadOlderThanAChangeIsNotShared)
{
  source.setData(FIRST, R"({"v":1})");
  source.holdNextFetch(FIRST);
  std::thread first([this] { subscribe(subscribeRequest(FIRST + "#first", -1, 0)); });
  ASSERT_TRUE(source.waitForHeldFetch());
  source.setData(FIRST, R"({"v":2})");
  manager.updateSubscriptionsFromRequest(HttpRequest::TYPE_POST, Command::RequestBase(FIRST), nullptr);
  source.releaseHeldFetch();
  first.join();

  subscribe(subscribeRequest(FIRST + "#second", -1, 0), 1);
  const auto received = kit.receiveAll(1);
  ASSERT_EQ(1u, received.size());
  EXPECT_EQ(R"({"v":2})", dataText(received[0]));
}

TEST_F(SubscriptionManagerTest, ListItemsThatCannotBeComparedCountAsChanged)
{
  source.setData(COLLECTION, R"(["no object"])");
  subscribe(subscribeRequest(COLLECTION, -1, 0));
  kit.receiveAll();

  manager.updateSubscriptionsFromRequest(HttpRequest::TYPE_POST, Command::RequestBase(COLLECTION), nullptr);
  EXPECT_EQ(R"(["no object"])", dataText(kit.receive()));
  EXPECT_TRUE(kit.receiveAll().empty());
}

TEST_F(SubscriptionManagerTest, AutosubscribeFollowsTheCollectionsElementsWithItsFieldsAndFragment)
{
  const std::string suffix = "?$fields=v#a";
  source.setData(COLLECTION, listing({FIRST, SECOND}));
  source.setData(FIRST, R"({"v":1})");
  source.setData(SECOND, R"({"v":2})");
  const SubscriptionObjectPtr collection =
    subscribe(request("subscribe", COLLECTION + "?$fields=v&$sortby=v#a", true));
  manager.handleAutoSubscribe(*collection);
  manager.handleAutoSubscribe(*collection);
  EXPECT_EQ((std::vector<std::string>{"data " + COLLECTION + "?$fields=v&$sortby=v#a", "subscribe " + FIRST + suffix,
                                      "data " + FIRST + suffix, "subscribe " + SECOND + suffix,
                                      "data " + SECOND + suffix}),
            trace(kit.receiveAll()));
  EXPECT_EQ(3u, manager.getSubscriptionCount());

  // An element of another fragment stays when the collection lets its elements go.
  subscribe(subscribeRequest(FIRST + "#b"));
  source.setData(COLLECTION, listing({FIRST}));
  manager.handleAutoSubscribe(*collection);
  kit.receiveAll();
  EXPECT_EQ(3u, manager.getSubscriptionCount());

  EXPECT_EQ(1u, manager.removeSubscription(kit.proxy(), request("unsubscribe", COLLECTION + "#a", true)));
  EXPECT_EQ((std::vector<std::string>{"unsubscribe " + FIRST + suffix}), trace(kit.receiveAll()));
  EXPECT_EQ(1u, manager.getSubscriptionCount());
}

TEST_F(SubscriptionManagerTest, AutosubscribeRunningTwiceAtOnceSubscribesEachElementOnce)
{
  source.setData(COLLECTION, listing({FIRST, SECOND}));
  source.setData(FIRST, R"({"v":1})");
  source.setData(SECOND, R"({"v":2})");
  const SubscriptionObjectPtr collection = subscribe(request("subscribe", COLLECTION, true));
  std::vector<std::thread> runs;
  for (int i = 0; i < 4; ++i)
  {
    runs.emplace_back([&] {
      for (int round = 0; round < 25; ++round)
      {
        manager.handleAutoSubscribe(*collection);
      }
    });
  }
  for (auto& run : runs)
  {
    run.join();
  }
  EXPECT_EQ(3u, manager.getSubscriptionCount());
}

TEST_F(SubscriptionManagerTest, AutosubscribeOfACollectionUnsubscribedMeanwhileAddsNothing)
{
  source.setData(COLLECTION, listing({FIRST}));
  source.setData(FIRST, R"({"v":1})");
  const SubscriptionObjectPtr collection = subscribe(request("subscribe", COLLECTION, true));
  EXPECT_EQ(1u, manager.removeSubscription(kit.proxy(), request("unsubscribe", COLLECTION, false)));
  manager.handleAutoSubscribe(*collection);
  EXPECT_EQ(0u, manager.getSubscriptionCount());
}

// An element is deleted while its collection is subscribed with autosubscribe. The change
// marks the collection's group first, and the element's own group; at the collection's turn its
// autosubscribe takes the element subscription back and acknowledges that: nothing of the
// element's mark, not the "element has gone" error either, may follow the acknowledgement.
TEST_F(SubscriptionManagerTest, AnElementThatAutosubscribeTakesBackGetsNothingAfterItsUnsubscribe)
{
  followCollectionOfFirst();

  source.setData(COLLECTION, listing({}));
  source.setGone(FIRST);
  manager.updateSubscriptionsFromRequest(HttpRequest::TYPE_DELETE, Command::RequestBase(FIRST), nullptr);

  EXPECT_EQ((std::vector<std::string>{"data " + COLLECTION, "unsubscribe " + FIRST}),
            trace({kit.receive(), kit.receive()}));
  EXPECT_TRUE(kit.receiveAll().empty());
  EXPECT_EQ(1u, manager.getSubscriptionCount());
}

// An element that autosubscribe follows changes, and is deleted while the updater loads for
// that change: the deletion does not reach the element subscription (no "element has gone"
// error), which its collection's autosubscribe takes back after the list's update.
TEST_F(SubscriptionManagerTest, ADeletedElementThatAutosubscribeFollowsGetsNoErrorBeforeItsUnsubscribe)
{
  followCollectionOfFirst();

  source.setData(FIRST, R"({"v":2})");
  source.holdNextFetch(FIRST);
  manager.updateSubscriptionsFromRequest(HttpRequest::TYPE_POST, Command::RequestBase(FIRST), nullptr);
  ASSERT_TRUE(source.waitForHeldFetch());
  source.setData(COLLECTION, listing({}));
  source.setGone(FIRST);
  manager.updateSubscriptionsFromRequest(HttpRequest::TYPE_DELETE, Command::RequestBase(FIRST), nullptr);
  source.releaseHeldFetch();

  std::vector<Poco::JSON::Object::Ptr> received;
  while (received.empty() || trace(received).back() != "unsubscribe " + FIRST)
  {
    received.push_back(kit.receive());
  }
  const std::vector<std::string> seen = trace(received);
  EXPECT_EQ(0, std::count(seen.begin(), seen.end(), "error " + FIRST)) << ::testing::PrintToString(seen);
  EXPECT_EQ("data " + COLLECTION, seen.front());
  EXPECT_TRUE(kit.receiveAll().empty());
  EXPECT_EQ(1u, manager.getSubscriptionCount());
}

// A turn of a collection for its elements loads the list before an element's deletion and
// compares it after: the element subscription that ended with the deletion is not taken for one
// whose element came again, and the deletion's own turn takes it back, once.
TEST_F(SubscriptionManagerTest, AnElementDeletedWhileItsListIsLoadedIsTakenBackOnly)
{
  SubscriptionObjectPtr collection = followCollectionOfFirst();
  source.holdNextFetch(COLLECTION);
  collection->markElementsDue();  // a turn for its elements alone
  collection->schedule();
  ASSERT_TRUE(source.waitForHeldFetch());  // the list has read FIRST
  source.setData(COLLECTION, listing({}));
  source.setGone(FIRST);
  manager.updateSubscriptionsFromRequest(HttpRequest::TYPE_DELETE, Command::RequestBase(FIRST), nullptr);
  source.releaseHeldFetch();

  EXPECT_EQ((std::vector<std::string>{"data " + COLLECTION, "unsubscribe " + FIRST}),
            trace({kit.receive(), kit.receive()}));
  EXPECT_TRUE(kit.receiveAll().empty());
  EXPECT_EQ(1u, manager.getSubscriptionCount());
}

// An element subscription that autosubscribe made and that its element's deletion ended is taken
// back when its collection goes before the collection's turn comes, whether the unsubscribe asks
// for autosubscribe with a page (which lists only the elements the page shows now) or not at
// all: the client is told, and the subscription holds no slot of its connection.
TEST_F(SubscriptionManagerTest, AnElementEndedByItsDeletionIsTakenBackWithItsCollection)
{
  for (const std::string& unsubscribe :
       {R"({"type":"unsubscribe","event":")" + COLLECTION + R"("})",
        R"({"type":"unsubscribe","event":")" + COLLECTION + R"(?$limit=1","autosubscribe":true})"})
  {
    followCollectionOfFirst();
    source.setData(COLLECTION, listing({}));
    source.setGone(FIRST);
    source.holdNextFetch(COLLECTION);  // the collection's turn after the deletion
    manager.updateSubscriptionsFromRequest(HttpRequest::TYPE_DELETE, Command::RequestBase(FIRST), nullptr);
    ASSERT_TRUE(source.waitForHeldFetch());
    EXPECT_EQ(1u, manager.removeSubscription(kit.proxy(), Command::WebSocketRequestObject(unsubscribe)));
    source.releaseHeldFetch();

    EXPECT_EQ(std::vector<std::string>{"unsubscribe " + FIRST}, trace({kit.receive()})) << unsubscribe;
    EXPECT_EQ(0u, manager.getSubscriptionCount()) << unsubscribe;
    EXPECT_TRUE(kit.receiveAll().empty()) << unsubscribe;
  }
}

// Two collections of one connection whose lists share an element compare their lists with the
// element subscriptions each made itself: a change that concerns both unsubscribes nothing and
// subscribes nothing twice.
TEST_F(SubscriptionManagerTest, CollectionsOfOneConnectionLeaveTheElementsTheOtherMadeAlone)
{
  const std::string page = COLLECTION + "?$limit=1";
  const std::string sentinel = ELEMENT + "#sentinel";
  source.setData(page, listing({FIRST}));
  source.setData(COLLECTION, listing({FIRST, SECOND}));
  source.setData(FIRST, R"({"v":1})");
  source.setData(SECOND, R"({"v":1})");
  source.setData(ELEMENT, R"({"v":$FETCH})");
  for (const std::string& collection : {page, COLLECTION})
  {
    manager.handleAutoSubscribe(*subscribe(request("subscribe", collection, true, 0)));
  }
  subscribe(subscribeRequest(sentinel, -1, 0));
  kit.receiveAll();
  ASSERT_EQ(5u, manager.getSubscriptionCount());  // FIRST and SECOND once each

  manager.updateSubscriptionsFromRequest(HttpRequest::TYPE_POST, Command::RequestBase(COLLECTION), nullptr);
  // The sentinel's update comes after both collections' turns: one connection's marks in order.
  manager.updateSubscriptionsFromRequest(HttpRequest::TYPE_POST, Command::RequestBase(ELEMENT), nullptr);
  std::vector<std::string> seen;
  while (seen.empty() || seen.back() != "data " + sentinel)
  {
    seen.push_back(trace({kit.receive()}).front());
  }
  EXPECT_EQ(std::vector<std::string>{"data " + sentinel}, seen);
  EXPECT_EQ(5u, manager.getSubscriptionCount());
}

// One connection holds two lists of a collection, with the element subscriptions they follow,
// and its own subscription of the element. A list that no longer lists the element takes back
// the one subscription it followed, acknowledged with its event, and no other: the other list's
// and the client's own stay and are told of the element's next change. The client's own
// unsubscribe of the path ends every subscription there, whatever its query; a list that
// followed one of them subscribes it again at its next turn.
TEST_F(SubscriptionManagerTest, AListTakesBackOnlyTheElementSubscriptionItFollowed)
{
  const std::string shown = COLLECTION + "?$fields=v";
  const std::string searched = COLLECTION + "?$fields=w&v=5";
  source.setData(shown, listing({FIRST}));
  source.setData(searched, listing({FIRST}));
  source.setData(FIRST, R"({"v":$FETCH,"w":0})");
  const SubscriptionObjectPtr first = subscribe(request("subscribe", shown, true, 0));
  manager.handleAutoSubscribe(*first);
  const SubscriptionObjectPtr second = subscribe(request("subscribe", searched, true, 0));
  manager.handleAutoSubscribe(*second);
  subscribe(subscribeRequest(FIRST, -1, 0));
  kit.receiveAll();
  ASSERT_EQ(5u, manager.getSubscriptionCount());

  // The element leaves the second list's search.
  source.setData(searched, listing({}));
  Poco::JSON::Object written;
  written.set("v", 6);
  manager.updateSubscriptionsFromRequest(HttpRequest::TYPE_POST, Command::RequestBase(FIRST), &written);
  std::vector<std::string> told = trace({kit.receive(), kit.receive(), kit.receive(), kit.receive()});
  std::sort(told.begin(), told.end());
  EXPECT_EQ((std::vector<std::string>{"data " + FIRST, "data " + FIRST + "?$fields=v", "data " + searched,
                                      "unsubscribe " + FIRST + "?$fields=w"}),
            told);
  EXPECT_EQ(4u, manager.getSubscriptionCount());

  EXPECT_EQ(2u, manager.removeSubscription(kit.proxy(), request("unsubscribe", FIRST, false)));
  manager.handleAutoSubscribe(*first);
  EXPECT_EQ((std::vector<std::string>{"subscribe " + FIRST + "?$fields=v", "data " + FIRST + "?$fields=v"}),
            trace(kit.receiveAll()));
  EXPECT_EQ(3u, manager.getSubscriptionCount());
}

// Two lists whose element subscriptions would be alike follow one: it stays while either of them
// lists its element, also after the list that made it let it go, and is taken back once neither
// does.
TEST_F(SubscriptionManagerTest, AnElementSubscriptionTwoListsShareStaysWhileOneOfThemListsIt)
{
  const std::string all = COLLECTION + "?$fields=v";
  const std::string page = COLLECTION + "?$fields=v&$limit=1";
  source.setData(all, listing({FIRST}));
  source.setData(page, listing({FIRST}));
  source.setData(FIRST, R"({"v":1})");
  std::vector<SubscriptionObjectPtr> lists;
  for (const std::string& event : {page, all})
  {
    lists.push_back(subscribe(request("subscribe", event, true, 0)));
    manager.handleAutoSubscribe(*lists.back());
  }
  EXPECT_EQ((std::vector<std::string>{"data " + page, "subscribe " + FIRST + "?$fields=v",
                                      "data " + FIRST + "?$fields=v", "data " + all}),
            trace(kit.receiveAll()));

  source.setData(page, listing({}));
  manager.handleAutoSubscribe(*lists[0]);
  EXPECT_TRUE(kit.receiveAll().empty());
  EXPECT_EQ(3u, manager.getSubscriptionCount());

  source.setData(all, listing({}));
  manager.handleAutoSubscribe(*lists[1]);
  EXPECT_EQ(std::vector<std::string>{"unsubscribe " + FIRST + "?$fields=v"}, trace(kit.receiveAll()));
  EXPECT_EQ(2u, manager.getSubscriptionCount());
}

// The client subscribed itself the very element event a list makes (the element's "uri" with the
// list's "$fields"), and another of the element: the list counts the first as its element
// subscribed, so the client has one acknowledgement of it and its data once a change; the list
// never takes it back, neither when it lists the element no more, nor when the element goes (the
// client's own get the ordinary error), nor when the list is unsubscribed with its elements,
// which takes back what the list made, with its event.
TEST_F(SubscriptionManagerTest, AListCountsTheClientsOwnSubscriptionOfItsVeryElementEventAndNeverTakesItBack)
{
  const std::string list = COLLECTION + "?$fields=v";
  const std::string first = FIRST + "?$fields=v";
  const std::string second = SECOND + "?$fields=v";
  source.setData(list, listing({FIRST, SECOND}));
  source.setData(FIRST, R"({"v":$FETCH})");
  source.setData(SECOND, R"({"v":2})");
  subscribe(subscribeRequest(first, -1, 0));
  subscribe(subscribeRequest(FIRST, -1, 0));
  kit.receiveAll();
  const SubscriptionObjectPtr collection = subscribe(request("subscribe", list, true, 0));
  manager.handleAutoSubscribe(*collection);
  EXPECT_EQ((std::vector<std::string>{"data " + list, "subscribe " + second, "data " + second}),
            trace(kit.receiveAll()));
  EXPECT_EQ(4u, manager.getSubscriptionCount());

  manager.updateSubscriptionsFromRequest(HttpRequest::TYPE_POST, Command::RequestBase(FIRST), nullptr);
  std::vector<std::string> told = trace({kit.receive(), kit.receive()});
  std::sort(told.begin(), told.end());
  EXPECT_EQ((std::vector<std::string>{"data " + FIRST, "data " + first}), told);
  EXPECT_TRUE(kit.receiveAll().empty());

  for (const auto& listed : {listing({SECOND}), listing({FIRST, SECOND})})
  {
    source.setData(list, listed);
    manager.handleAutoSubscribe(*collection);
    EXPECT_TRUE(kit.receiveAll().empty()) << listed;
  }

  source.setData(list, listing({SECOND}));
  source.setGone(FIRST);
  manager.updateSubscriptionsFromRequest(HttpRequest::TYPE_DELETE, Command::RequestBase(FIRST), nullptr);
  told = trace({kit.receive(), kit.receive(), kit.receive()});
  std::sort(told.begin(), told.end());
  EXPECT_EQ((std::vector<std::string>{"data " + list, "error " + FIRST, "error " + first}), told);
  EXPECT_TRUE(kit.receiveAll().empty());
  EXPECT_EQ(4u, manager.getSubscriptionCount());

  EXPECT_EQ(1u, manager.removeSubscription(kit.proxy(), request("unsubscribe", COLLECTION, true)));
  EXPECT_EQ(std::vector<std::string>{"unsubscribe " + second}, trace(kit.receiveAll()));
  EXPECT_EQ(2u, manager.getSubscriptionCount());
}

// The client subscribes itself the very event of an element subscription its list made: at its
// next turn the list gives its own up for the client's, without a word, as the client still holds
// one of that event; from then on it never takes the client's back.
TEST_F(SubscriptionManagerTest, AListGivesUpWithoutAWordWhatTheClientSubscribedAgainItself)
{
  const std::string list = COLLECTION + "?$fields=v";
  const std::string first = FIRST + "?$fields=v";
  source.setData(list, listing({FIRST}));
  source.setData(FIRST, R"({"v":1})");
  const SubscriptionObjectPtr collection = subscribe(request("subscribe", list, true, 0));
  manager.handleAutoSubscribe(*collection);
  subscribe(subscribeRequest(first, -1, 0));
  EXPECT_EQ((std::vector<std::string>{"data " + list, "subscribe " + first, "data " + first, "data " + first}),
            trace(kit.receiveAll()));
  EXPECT_EQ(3u, manager.getSubscriptionCount());

  for (const auto& listed : {listing({FIRST}), listing({})})
  {
    source.setData(list, listed);
    manager.handleAutoSubscribe(*collection);
    EXPECT_TRUE(kit.receiveAll().empty()) << listed;
    EXPECT_EQ(2u, manager.getSubscriptionCount()) << listed;
  }
}

// A list unsubscribed without its elements leaves them to the client: subscribed again, it counts
// them as its elements subscribed and makes no second subscription of the same event, so that
// when the element goes the client is told so once, with the error, and nothing ends that
// subscription but the client.
TEST_F(SubscriptionManagerTest, AListSubscribedAgainCountsTheElementSubscriptionsItLeftToTheClient)
{
  followCollectionOfFirst();
  EXPECT_EQ(1u, manager.removeSubscription(kit.proxy(), request("unsubscribe", COLLECTION, false)));
  manager.handleAutoSubscribe(*subscribe(request("subscribe", COLLECTION, true, 0)));
  EXPECT_EQ(std::vector<std::string>{"data " + COLLECTION}, trace(kit.receiveAll()));
  EXPECT_EQ(2u, manager.getSubscriptionCount());

  source.setData(COLLECTION, listing({}));
  source.setGone(FIRST);
  manager.updateSubscriptionsFromRequest(HttpRequest::TYPE_DELETE, Command::RequestBase(FIRST), nullptr);
  std::vector<std::string> told = trace({kit.receive(), kit.receive()});
  std::sort(told.begin(), told.end());
  EXPECT_EQ((std::vector<std::string>{"data " + COLLECTION, "error " + FIRST}), told);
  EXPECT_TRUE(kit.receiveAll().empty());
  EXPECT_EQ(2u, manager.getSubscriptionCount());
}

// Two lists of one connection whose element events are alike: the first lets an element go
// while, its turn held in the initial load of an element it lists now, the second lists that
// element. The first's "unsubscribe" comes before the second's new subscription of the same
// event is acknowledged, so the client's last word about the live one is not "unsubscribe".
TEST_F(SubscriptionManagerTest, TwoListsRacingOverOneElementEndWithItsLiveSubscriptionLast)
{
  const std::string all = COLLECTION + "?$fields=v";
  const std::string page = COLLECTION + "?$fields=v&$limit=1";
  const std::string first = FIRST + "?$fields=v";
  const std::string second = SECOND + "?$fields=v";
  source.setData(all, listing({FIRST}));
  source.setData(page, listing({}));
  source.setData(FIRST, R"({"v":$FETCH})");
  source.setData(SECOND, R"({"v":2})");
  std::vector<SubscriptionObjectPtr> lists;
  for (const std::string& event : {all, page})
  {
    lists.push_back(subscribe(request("subscribe", event, true, 0)));
    manager.handleAutoSubscribe(*lists.back());
  }
  kit.receiveAll();

  source.setData(all, listing({SECOND}));
  source.holdNextFetch(SECOND);
  std::thread turn([&] { manager.handleAutoSubscribe(*lists[0]); });
  ASSERT_TRUE(source.waitForHeldFetch());
  source.setData(page, listing({FIRST}));
  manager.handleAutoSubscribe(*lists[1]);
  source.releaseHeldFetch();
  turn.join();

  EXPECT_EQ((std::vector<std::string>{"unsubscribe " + first, "subscribe " + second, "subscribe " + first,
                                      "data " + first, "data " + second}),
            trace(kit.receiveAll()));
  EXPECT_EQ(4u, manager.getSubscriptionCount());
}

/// Where the first list's element subscription is when the second list's run comes.
struct MakingCase
{
  const char* name;
  bool inTheTree;  ///< stored already, not yet recorded as the first list's; else claimed, not yet stored
};

void PrintTo(const MakingCase& making, std::ostream* out)
{
  *out << making.name;
}

class AListMeetingAnElementAnotherListIsMaking : public SubscriptionManagerTest,
                                                 public ::testing::WithParamInterface<MakingCase>
{
protected:
  /// Runs step once, inline, as the subscription of the event is being made.
  struct WhileMaking
  {
    std::string event;
    std::function<void()> step;

    template <typename Payload>
    void on(Payload& payload)
    {
      if (step && FollowedElements::comparableUri(payload.subscription.getUri()) == event)
      {
        const std::function<void()> run = std::move(step);
        step = nullptr;
        run();
      }
    }
  };
};

// Two lists of one connection whose element events are alike, a search and the whole collection:
// the whole collection's run comes while the search's element subscription is being made. It
// follows that element once it is made (its next run, which also subscribes an element listed
// meanwhile), so that when the search lists the element no more, the element subscription stays,
// without an "unsubscribe", and the element's next change reaches the client through it.
TEST_P(AListMeetingAnElementAnotherListIsMaking, FollowsItOnceItIsMadeAndKeepsItWhenTheOtherGivesItUp)
{
  const std::string search = COLLECTION + "?$fields=v&v=1";
  const std::string all = COLLECTION + "?$fields=v";
  const std::string first = FIRST + "?$fields=v";
  const std::string second = SECOND + "?$fields=v";
  source.setData(search, listing({FIRST}));
  source.setData(all, listing({FIRST}));
  source.setData(FIRST, R"({"v":1})");
  source.setData(SECOND, R"({"v":2})");
  const SubscriptionObjectPtr searched = subscribe(request("subscribe", search, true, 0));
  const SubscriptionObjectPtr whole = subscribe(request("subscribe", all, true, 0));
  kit.receiveAll();

  WhileMaking whileMaking{first, [&] {
                            manager.handleAutoSubscribe(*whole);
                            source.setData(all, listing({FIRST, SECOND}));
                          }};
  using Added = SubscriptionAddedEventPayload;
  using Subscribing = SubscriptionSubscribingEventPayload;
  if (GetParam().inTheTree)
  {
    manager.addedEvent += Poco::delegate(&whileMaking, &WhileMaking::on<Added>);
  }
  else
  {
    manager.subscribingEvent += Poco::delegate(&whileMaking, &WhileMaking::on<Subscribing>);
  }
  manager.handleAutoSubscribe(*searched);
  manager.addedEvent -= Poco::delegate(&whileMaking, &WhileMaking::on<Added>);
  manager.subscribingEvent -= Poco::delegate(&whileMaking, &WhileMaking::on<Subscribing>);
  EXPECT_FALSE(whileMaking.step);
  EXPECT_EQ((std::vector<std::string>{"subscribe " + first, "data " + first, "data " + all, "subscribe " + second,
                                      "data " + second}),
            trace({kit.receive(), kit.receive(), kit.receive(), kit.receive(), kit.receive()}));

  source.setData(search, listing({}));
  manager.handleAutoSubscribe(*searched);
  EXPECT_TRUE(kit.receiveAll().empty());
  EXPECT_EQ(4u, manager.getSubscriptionCount());

  // The search's own update comes with it, in either order.
  source.setData(FIRST, R"({"v":3})");
  manager.updateSubscriptionsFromRequest(HttpRequest::TYPE_POST, Command::RequestBase(FIRST), nullptr);
  std::vector<Poco::JSON::Object::Ptr> told{kit.receive(), kit.receive()};
  std::sort(told.begin(), told.end(), [](const Poco::JSON::Object::Ptr& one, const Poco::JSON::Object::Ptr& other) {
    return trace({one}) < trace({other});
  });
  EXPECT_EQ((std::vector<std::string>{"data " + first, "data " + search}), trace(told));
  EXPECT_EQ(R"({"v":3})", dataText(told[0]));
}

INSTANTIATE_TEST_SUITE_P(
  Windows, AListMeetingAnElementAnotherListIsMaking,
  ::testing::Values(MakingCase{"Claimed", false}, MakingCase{"StoredNotYetRecorded", true}),
  [](const ::testing::TestParamInfo<MakingCase>& tested) { return std::string(tested.param.name); });

// Without autosubscribe the client is told that its element has gone.
TEST_F(SubscriptionManagerTest, AnElementSubscribedByItsClientIsToldThatItHasGone)
{
  source.setData(FIRST, R"({"v":1})");
  subscribe(subscribeRequest(FIRST, -1, 0));
  kit.receiveAll();

  source.setGone(FIRST);
  manager.updateSubscriptionsFromRequest(HttpRequest::TYPE_DELETE, Command::RequestBase(FIRST), nullptr);

  const std::vector<Poco::JSON::Object::Ptr> received{kit.receive()};
  EXPECT_TRUE(kit.receiveAll().empty());
  EXPECT_EQ("error " + FIRST, trace(received)[0]);
  EXPECT_EQ(410, received[0]->getValue<int>("code"));
  EXPECT_EQ("element has gone", received[0]->getValue<std::string>("message"));
}

// The data thread does not answer the loads of a change of a followed collection in time: its
// own load and that of its element list. A list that cannot be loaded is unknown, not empty: the
// client keeps its element subscriptions, and the list is loaded again after the retry wait,
// when the elements it lists then are followed.
TEST_F(SubscriptionManagerTest, AnElementListThatCannotBeLoadedUnsubscribesNothingAndIsLoadedAgain)
{
  followCollectionOfFirst();

  source.setData(SECOND, R"({"v":2})");
  source.setData(COLLECTION, listing({FIRST, SECOND}));
  source.failNextFetches(2);
  manager.updateSubscriptionsFromRequest(HttpRequest::TYPE_POST, Command::RequestBase(COLLECTION), nullptr);

  EXPECT_EQ((std::vector<std::string>{"data " + COLLECTION, "subscribe " + SECOND, "data " + SECOND}),
            trace({kit.receive(), kit.receive(), kit.receive()}));
  EXPECT_TRUE(kit.receiveAll().empty());
  EXPECT_EQ(3u, manager.getSubscriptionCount());
}

/// What happens to the element subscription that autosubscribe made for FIRST.
enum class Fate
{
  AttributesDeleted,            ///< a DELETE of some of its element's attributes
  DeletedAndListedAgain,        ///< its element is deleted and made anew before its collection's turn
  CollectionUnsubscribedAlone,  ///< its collection is unsubscribed without its elements, then it is deleted
};

struct FateCase
{
  const char* name;
  Fate fate;
  std::vector<std::string> seen;  ///< what the client gets about FIRST, "<type>"
  const char* last;               ///< the data or error code of the last of it
};

void PrintTo(const FateCase& fate, std::ostream* out)
{
  *out << fate.name;
}

class AnElementThatAutosubscribeMade : public SubscriptionManagerTest, public ::testing::WithParamInterface<FateCase>
{
};

// An element subscription that autosubscribe made ends only with its element, and is taken back
// when the element comes again: a DELETE of some attributes is a change like any other, an
// element listed again after its subscription ended gets a live one, and once its collection
// went without it, it is an ordinary element subscription, told that its element has gone. A
// live one gets the next change of its element.
TEST_P(AnElementThatAutosubscribeMade, EndsOnlyWithItsElementAndIsTakenBackWhenTheElementComesAgain)
{
  followCollectionOfFirst();

  source.setData(FIRST, R"({"v":2})");
  switch (GetParam().fate)
  {
    case Fate::AttributesDeleted:
      manager.updateSubscriptionsFromRequest(HttpRequest::TYPE_DELETE, Command::RequestBase(FIRST + "?$fields=w"),
                                             nullptr);
      break;
    case Fate::DeletedAndListedAgain:
      // The collection lists it still when its turn comes: it was made anew meanwhile.
      manager.updateSubscriptionsFromRequest(HttpRequest::TYPE_DELETE, Command::RequestBase(FIRST), nullptr);
      break;
    case Fate::CollectionUnsubscribedAlone:
      EXPECT_EQ(1u, manager.removeSubscription(kit.proxy(), request("unsubscribe", COLLECTION, false)));
      source.setGone(FIRST);
      manager.updateSubscriptionsFromRequest(HttpRequest::TYPE_DELETE, Command::RequestBase(FIRST), nullptr);
      break;
  }
  std::vector<Poco::JSON::Object::Ptr> received;
  std::vector<std::string> expected;
  for (const std::string& type : GetParam().seen)
  {
    received.push_back(kit.receive());
    expected.push_back(type + " " + FIRST);
  }
  EXPECT_EQ(expected, trace(received));
  const Poco::JSON::Object::Ptr last = received.back();
  EXPECT_EQ(GetParam().last, last->has("data") ? dataText(last) : last->get("code").toString());
  EXPECT_TRUE(kit.receiveAll().empty());

  if (last->getValue<std::string>("type") == "data")
  {
    source.setData(FIRST, R"({"v":3})");
    manager.updateSubscriptionsFromRequest(HttpRequest::TYPE_POST, Command::RequestBase(FIRST), nullptr);
    const Poco::JSON::Object::Ptr next = kit.receive();
    EXPECT_EQ("data " + FIRST, trace({next})[0]);
    EXPECT_EQ(R"({"v":3})", dataText(next));
  }
}

INSTANTIATE_TEST_SUITE_P(
  Fates, AnElementThatAutosubscribeMade,
  ::testing::Values(FateCase{"AttributesDeleted", Fate::AttributesDeleted, {"data"}, R"({"v":2})"},
                    FateCase{"DeletedAndListedAgain", Fate::DeletedAndListedAgain, {"unsubscribe", "subscribe", "data"},
                             R"({"v":2})"},
                    FateCase{"CollectionUnsubscribedAlone", Fate::CollectionUnsubscribedAlone, {"error"}, "410"}),
  [](const ::testing::TestParamInfo<FateCase>& tested) { return std::string(tested.param.name); });

enum class Removal
{
  ClientUnsubscribes,
  AutosubscribeTakesItBack,
  ConnectionCloses
};

struct RemovalCase
{
  const char* name;
  Removal removal;
  bool elementHasGone;  ///< the held load answers "element has gone" rather than data
};

class RemovalWhileTheInitialLoadIsInFlight : public SubscriptionManagerTest,
                                             public ::testing::WithParamInterface<RemovalCase>
{
};

// Autosubscribe (on the data thread) subscribes the connection to an element, acknowledges it
// and loads its initial data; the load is held while the element subscription is removed on
// another thread and the removal acknowledged. When the load answers, nothing more reaches
// the client.
TEST_P(RemovalWhileTheInitialLoadIsInFlight, NothingFollowsTheRemoval)
{
  source.setData(COLLECTION, listing({FIRST}));
  if (GetParam().elementHasGone)
  {
    source.setGone(FIRST);
  }
  else
  {
    source.setData(FIRST, R"({"v":1})");
  }
  const SubscriptionObjectPtr collection = subscribe(request("subscribe", COLLECTION, true));
  kit.receiveAll();
  source.holdNextFetch(FIRST);
  std::thread autosubscribe([&] { manager.handleAutoSubscribe(*collection); });
  ASSERT_TRUE(source.waitForHeldFetch());

  std::vector<std::string> expected{"subscribe " + FIRST, "unsubscribe " + FIRST};
  switch (GetParam().removal)
  {
    case Removal::ClientUnsubscribes:
    {
      // As the request processor answers an unsubscribe.
      const Command::WebSocketRequestObject unsubscribe = request("unsubscribe", FIRST, false);
      EXPECT_EQ(1u, manager.removeSubscription(kit.proxy(), unsubscribe));
      kit.proxy().write(Command::WebSocketResponseObject(unsubscribe).toJsonString());
      break;
    }
    case Removal::AutosubscribeTakesItBack:
      source.setData(COLLECTION, listing({}));
      manager.handleAutoSubscribe(*collection);
      break;
    case Removal::ConnectionCloses:
      EXPECT_EQ(2u, manager.removeAllSubscriptions(kit.proxy()));
      expected.pop_back();
      break;
  }
  EXPECT_EQ(expected, trace(kit.receiveAll()));
  source.releaseHeldFetch();
  autosubscribe.join();

  EXPECT_TRUE(kit.receiveAll().empty());
}

INSTANTIATE_TEST_SUITE_P(
  Removals, RemovalWhileTheInitialLoadIsInFlight,
  ::testing::Values(RemovalCase{"ClientUnsubscribes", Removal::ClientUnsubscribes, false},
                    RemovalCase{"ClientUnsubscribesAGoneElement", Removal::ClientUnsubscribes, true},
                    RemovalCase{"AutosubscribeTakesItBack", Removal::AutosubscribeTakesItBack, false},
                    RemovalCase{"AutosubscribeTakesAGoneElementBack", Removal::AutosubscribeTakesItBack, true},
                    RemovalCase{"ConnectionCloses", Removal::ConnectionCloses, false}),
  [](const ::testing::TestParamInfo<RemovalCase>& tested) { return std::string(tested.param.name); });

// The manager is destroyed while its updater follows a collection's elements, the initial load
// of the first new element in flight: no further element is subscribed and loaded after the stop,
// as the updater begins no further try.
TEST(SubscriptionManagerStopTest, FollowingElementsEndsAtTheStop)
{
  Zuno::testing::LogRecorder log;
  SubscriptionTestKit kit;
  FakeSubscriptionDataSource source;
  std::unique_ptr<SubscriptionManager> manager(new SubscriptionManager());
  source.setData(COLLECTION, listing({}));
  source.setData(FIRST, R"({"v":1})");
  source.setData(SECOND, R"({"v":2})");
  SubscriptionObjectPtr collection =
    manager->addSubscription(kit.proxy(), request("subscribe", COLLECTION, true, 0), &source);
  collection->initialUpdate();
  kit.receiveAll();

  source.setData(COLLECTION, listing({FIRST, SECOND}));
  source.holdNextFetch(FIRST);
  manager->updateSubscriptionsFromRequest(HttpRequest::TYPE_POST, Command::RequestBase(COLLECTION), nullptr);
  ASSERT_TRUE(source.waitForHeldFetch());
  std::thread destroy([&manager] { manager.reset(); });
  ASSERT_TRUE(log.waitFor("SubscriptionUpdater::clear"));  // the stop has begun
  source.releaseHeldFetch();
  destroy.join();

  EXPECT_EQ((std::vector<std::string>{"data " + COLLECTION, "subscribe " + FIRST, "data " + FIRST}),
            trace(kit.receiveAll()));
}

// A stop while autosubscribe subscribes an element (its new subscription being vetted on the
// updater's thread) registers nothing with the updater that goes: the element is refused, and no
// subscription is left holding that updater.
TEST(SubscriptionManagerStopTest, AnElementSubscribedWhileTheManagerStopsIsRefused)
{
  struct Gate
  {
    std::mutex open;
    std::atomic<bool> vetting{false};
    std::atomic<int> added{0};
    void vet(SubscriptionSubscribingEventPayload& payload)
    {
      if (payload.subscription.getUri().getPath() == FIRST)
      {
        vetting = true;
        std::lock_guard<std::mutex> pass(open);
      }
    }
    void onAdded(SubscriptionAddedEventPayload& payload) { added += payload.subscription.getUri().getPath() == FIRST; }
  } gate;
  Zuno::testing::LogRecorder log;
  SubscriptionTestKit kit;
  FakeSubscriptionDataSource source;
  std::unique_ptr<SubscriptionManager> manager(new SubscriptionManager());
  manager->subscribingEvent += Poco::delegate(&gate, &Gate::vet);
  manager->addedEvent += Poco::delegate(&gate, &Gate::onAdded);
  source.setData(COLLECTION, listing({}));
  source.setData(FIRST, R"({"v":1})");
  manager->addSubscription(kit.proxy(), request("subscribe", COLLECTION, true, 0), &source)->initialUpdate();
  kit.receiveAll();

  std::unique_lock<std::mutex> closed(gate.open);
  source.setData(COLLECTION, listing({FIRST}));
  manager->updateSubscriptionsFromRequest(HttpRequest::TYPE_POST, Command::RequestBase(COLLECTION), nullptr);
  while (!gate.vetting)
  {
    std::this_thread::yield();
  }
  std::thread destroy([&manager] { manager.reset(); });
  ASSERT_TRUE(log.waitFor("SubscriptionUpdater::clear"));  // the stop has begun
  closed.unlock();
  destroy.join();

  EXPECT_EQ(0, gate.added);
}

/// The bytes the heap holds for the program now.
std::size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// What a subscription keeps beside its answer is small and does not grow with the answer: the
// heap that 64 subscriptions hold after their initial updates, each of another element, grows
// by a few answers at most (the one kept for the next subscription of its group) when their
// answers are 32 KiB each rather than a few bytes; a copy of each answer would make it 64
// answers. The bytes per subscription are recorded.
TEST(SubscriptionManagerMemoryTest, WhatASubscriptionKeepsDoesNotGrowWithItsAnswer)
{
  const int subscriptions = 64;
  SubscriptionTestKit kit;
  FakeSubscriptionDataSource source;
  SubscriptionManager manager;
  const auto element = [](int i) {
    return COLLECTION + "/00000000-0000-4000-8000-0000000000" + (i < 10 ? "0" : "") + std::to_string(i);
  };
  const auto heldFor = [&](const std::string& value) {
    for (int i = 0; i < subscriptions; ++i)
    {
      source.setData(element(i), R"({"v":")" + value + R"("})");
    }
    const std::size_t before = heapInUse();
    for (int i = 0; i < subscriptions; ++i)
    {
      SubscriptionObjectPtr subscription =
        manager.addSubscription(kit.proxy(), subscribeRequest(element(i) + "#k", -1, 0), &source);
      EXPECT_EQ(SUBSCRIPTION_ACCEPTED, subscription->getCancelError());
      subscription->initialUpdate();
    }
    EXPECT_EQ(static_cast<std::size_t>(subscriptions), kit.receiveAll().size());
    const std::size_t held = heapInUse() - before;
    manager.removeAllSubscriptions(kit.proxy());
    return held;
  };
  heldFor("warm-up");
  const std::size_t small = heldFor("x");
  const std::size_t answerBytes = 32 * 1024;
  const std::size_t large = heldFor(std::string(answerBytes, 'x'));

  ::testing::Test::RecordProperty("bytesPerSubscription", static_cast<int>(small / subscriptions));
  std::cout << "held by " << subscriptions << " subscriptions: " << small << " bytes with small answers, " << large
            << " with answers of 32 KiB" << std::endl;
  EXPECT_LT(large, small + 4 * answerBytes);
}

TEST(SubscriptionManagerExpansionTest, OnlyElementsMayExpandAndNoFurtherThanThree)
{
  const struct
  {
    std::string url;
    bool valid;
  } cases[] = {{COLLECTION, true},          {COLLECTION + "?$expand=1", false}, {"/svc?$expand=1", false},
               {ELEMENT + "?$expand=3", true}, {COLLECTION + "?$expand=2", false},    {ELEMENT, true}};
  for (const auto& c : cases)
  {
    EXPECT_EQ(c.valid, SubscriptionManager::hasValidSubscriptionExpansionLevel(Command::RequestBase(c.url))) << c.url;
  }
}

}  // namespace
}  // namespace Service
}  // namespace Zuno
