/*
 * Tests MappingServiceSubscrTrigger, which checks new subscriptions and fetches data for
 * notifications by working on the cache from the fixture's MessageSync data thread. Called from
 * another thread, the trigger queues its work on that thread and waits at most its wait limit.
 * Called on the data thread itself, it runs the work directly, and the trace lines show which path
 * was taken. WorkMessage and onDataThread let tests run code on that thread and wait for it.
 * Stalling the thread on a locked mutex lets tests control queue order and provoke timeouts.
 */
#include "Mapping/MappingServiceSubscrTrigger.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include <Poco/Net/SocketAddress.h>
#include <Poco/SharedPtr.h>
#include <Poco/SynchronizedObject.h>
#include <gtest/gtest.h>

#include "Command/HttpResponse.h"
#include "Command/RequestBase.h"
#include "Command/WebSocketRequestObject.h"
#include "Command/WebSocketResponseObject.h"
#include "MappingTestFixture.h"
#include "Logging/LineLimiter.h"
#include "Message/DataWaitMessageBase.h"
#include "Message/MessageSync.h"
#include "SubscriptionHandling/SubscriptionRequest.h"
#include "SubscriptionHandling/SubscriptionSubscribingEventPayload.h"

namespace Zuno {
namespace Mapping {
namespace {

using Service::SubscriptionRequest;

// Runs a piece of work on the data thread and wakes the test.
class WorkMessage : public Util::DataWaitMessageBase
{
public:
  // The done object goes to the base class. onDataThread relies on it being signalled once
  // processData has run.
  WorkMessage(std::function<void()> work, Poco::SharedPtr<Poco::SynchronizedObject> done)
    : DataWaitMessageBase(std::move(done)), m_work(std::move(work))
  {
  }
  void processData() override { m_work(); }

private:
  std::function<void()> m_work;
};

class MappingServiceSubscrTriggerTest : public testing::MappingTestFixture
{
protected:
  // dataThread is declared before trigger, so it exists when trigger is built. The thread is
  // started only in the body, after all members are constructed.
  MappingServiceSubscrTriggerTest() : uuid(insert()) { dataThread.start(); }

  static SubscriptionRequest subscription(const std::string& event)
  {
    // The subscribe request names the event path. Its local address uses the fixture's port 29700.
    const Command::WebSocketRequestObject request(Command::WebSocketRequestObject::TYPE_SUBSCRIBE, event, {}, {},
                                                  nullptr, false);
    return SubscriptionRequest(request, Poco::Net::SocketAddress("[::1]:29700"),
                               Poco::Net::SocketAddress("[::1]:50000"));
  }

  // The cancel error a new subscription to the event gets.
  int check(MappingServiceSubscrTrigger& checking, const std::string& event, std::string* message = nullptr)
  {
    // The payload refers to request, and checkNewSubscription records its verdict there: cancel
    // error 0 means accepted.
    SubscriptionRequest request = subscription(event);
    Service::SubscriptionSubscribingEventPayload payload{request};
    checking.checkNewSubscription(payload);
    if (message != nullptr)
    {
      *message = request.getCancelMessage();
    }
    return request.getCancelError();
  }

  // Runs the work on the data thread and waits for it.
  void onDataThread(std::function<void()> work)
  {
    Poco::SharedPtr<Poco::SynchronizedObject> done(new Poco::SynchronizedObject());
    ASSERT_TRUE(dataThread.enqueueDataMessage(new WorkMessage(std::move(work), done), Util::MESSAGE_PRIO_DATA));
    // The 10 s bound turns a data thread that never runs the work into a test failure instead of a
    // hang.
    ASSERT_TRUE(done->tryWait(10000));
  }

  const std::string uuid;
  Util::MessageSync dataThread;
  MappingServiceSubscrTrigger trigger{dataThread, &cache};
};

TEST_F(MappingServiceSubscrTriggerTest, ANewSubscriptionMustNameSomethingThatExists)
{
  const std::string unknown = "0f0e0d0c-0b0a-4908-8706-050403020100";
  struct Case
  {
    std::string event;
    int error;
  };
  // The service, the versioned API path, the resource and an existing element are accepted. The
  // root, a top-level name, "spec", an element id that is not a UUID, unknown names, and a
  // well-formed UUID that was never inserted are refused with 404.
  const std::vector<Case> cases{{"/svc", 0},
                                {"/api/v1/svc/things", 0},
                                {"/svc/things/" + uuid, 0},
                                {"/", 404},
                                {"/id", 404},
                                {"/svc/spec", 404},
                                {"/svc/things/id", 404},
                                {"/nothing", 404},
                                {"/svc/nothing", 404},
                                {"/svc/things/" + unknown, 404}};
  for (const auto& c : cases)
  {
    std::string message;
    EXPECT_EQ(c.error, check(trigger, c.event, &message)) << c.event;
    EXPECT_EQ(c.error == 0 ? "" : "No such target for this port.", message) << c.event;
  }
  // check is called from the test thread, so the existence check goes through the queue.
  EXPECT_TRUE(log.contains("Trace: verifyObjectExists using EventQueue"));
}

TEST_F(MappingServiceSubscrTriggerTest, WithoutDatabaseEverySubscriptionIsRefusedAsUnavailable)
{
  // Without a cache, the check is refused with 503 and the fetch fails. Each logs the
  // missing-subsystem error once, giving 2.
  MappingServiceSubscrTrigger without(dataThread, nullptr);
  std::string message;
  EXPECT_EQ(503, check(without, "/svc", &message));
  EXPECT_EQ("internal server error", message);
  Command::WebSocketResponseObject notification;
  EXPECT_FALSE(without.fetchData(subscription("/svc"), notification, Service::ChangeOrigin::CLIENT));
  EXPECT_EQ(2u, log.count("Error: JSONDataCache subsystem not found."));
}

TEST_F(MappingServiceSubscrTriggerTest, AFetchOfAnElementThatHasGoneIsSentAsThatError)
{
  store(uuid, R"({"speed": 5})");
  const SubscriptionRequest element = subscription("/svc/things/" + uuid);
  Command::WebSocketResponseObject notification(element);
  ASSERT_TRUE(trigger.fetchData(element, notification, Service::ChangeOrigin::CLIENT));
  EXPECT_EQ(5, notification.getDataAsJsonObject()->getValue<int>("speed"));

  ASSERT_TRUE(cache.deleteXObject(uuid));
  Command::WebSocketResponseObject gone(element);
  // After the delete the fetch still succeeds, but the notification becomes an error of type
  // "error" with code 410 and message "element has gone".
  ASSERT_TRUE(trigger.fetchData(element, gone, Service::ChangeOrigin::CLIENT));
  EXPECT_EQ("error", gone.getType());
  EXPECT_EQ("element has gone", gone.getMessage());
  EXPECT_EQ(410, gone.getObject()->getValue<int>("code"));

  // A resource that is gone is no element: nothing is sent.
  Command::WebSocketResponseObject none;
  // A missing resource is not an element, so the Not Found result makes fetchData return false.
  EXPECT_FALSE(trigger.fetchData(subscription("/svc/nothing"), none, Service::ChangeOrigin::CLIENT));
  EXPECT_TRUE(log.contains("Error: Cache query returned: Not Found"));
}

TEST_F(MappingServiceSubscrTriggerTest, AFetchTheQueryFailsIsNotSent)
{
  Command::WebSocketResponseObject notification;
  // "/svc/spec" makes the cache query fail with Internal Server Error, so the fetch returns false.
  EXPECT_FALSE(trigger.fetchData(subscription("/svc/spec"), notification, Service::ChangeOrigin::CLIENT));
  EXPECT_TRUE(log.contains("Error: Cache query returned: Internal Server Error"));
  EXPECT_TRUE(log.contains("Trace: fetchData using EventQueue"));
}

TEST_F(MappingServiceSubscrTriggerTest, OnTheDataThreadTheWorkRunsDirectly)
{
  bool fetched = false;
  int error = -1;
  // Both calls run on the data thread itself, so each takes the direct path and nothing is queued.
  onDataThread([&] {
    Command::WebSocketResponseObject notification;
    fetched = trigger.fetchData(subscription("/svc/things"), notification, Service::ChangeOrigin::CLIENT);
    error = check(trigger, "/svc/things/" + uuid);
  });
  EXPECT_TRUE(fetched);
  EXPECT_EQ(0, error);
  EXPECT_TRUE(log.contains("Trace: fetchData with direct access"));
  EXPECT_TRUE(log.contains("Trace: verifyObjectExists with direct access"));
  EXPECT_FALSE(log.contains("Trace: fetchData using EventQueue"));
}

TEST_F(MappingServiceSubscrTriggerTest, AQueueThatRefusesTheWorkGivesNoResult)
{
  Util::MessageSync stopped;
  // The MessageSync is never started. The enqueue is refused, so the fetch returns false and the
  // check answers 503.
  MappingServiceSubscrTrigger refused(stopped, &cache);
  Command::WebSocketResponseObject notification;
  EXPECT_FALSE(refused.fetchData(subscription("/svc/things"), notification, Service::ChangeOrigin::CLIENT));
  EXPECT_TRUE(log.contains("Warning: fetchData Could not enqueue message!"));
  std::string message;
  EXPECT_EQ(503, check(refused, "/svc/things", &message));
  EXPECT_EQ("internal server error", message);
  EXPECT_TRUE(log.contains("Warning: verifySubscriptionDest Could not enqueue message!"));
}

// A load for what the application wrote goes ahead of the clients' work queued before it: it
// reads the element as it was before a client's write that waits in the queue. A client's load
// waits for that write.
TEST_F(MappingServiceSubscrTriggerTest, ALoadForWhatTheApplicationWroteGoesAheadOfTheClientsQueuedWork)
{
  struct Case
  {
    Service::ChangeOrigin origin;
    int seen;
  };
  const SubscriptionRequest element = subscription("/svc/things/" + uuid);
  // The application load sees speed 1 because it runs before the queued write of 2. The client
  // load runs after that write and sees 2.
  for (const Case& c : {Case{Service::ChangeOrigin::APPLICATION, 1}, Case{Service::ChangeOrigin::CLIENT, 2}})
  {
    onDataThread([this] { store(uuid, R"({"speed": 1})"); });
    std::mutex stall;
    // The test thread holds stall, so the first message blocks the data thread until it is
    // unlocked.
    std::unique_lock<std::mutex> stalled(stall);
    std::atomic<bool> inHand{false};
    Poco::SharedPtr<Poco::SynchronizedObject> held(new Poco::SynchronizedObject());
    Poco::SharedPtr<Poco::SynchronizedObject> written(new Poco::SynchronizedObject());
    ASSERT_TRUE(dataThread.enqueueDataMessage(new WorkMessage(
                                                [&stall, &inHand] {
                                                  inHand = true;
                                                  std::lock_guard<std::mutex> pass(stall);
                                                },
                                                held),
                                              Util::MESSAGE_PRIO_DATA));
    // Waiting until the blocker is running means it is off the queue. The queue then holds only
    // the write and, later, the load.
    while (!inHand)
    {
      std::this_thread::yield();
    }
    ASSERT_TRUE(dataThread.enqueueDataMessage(new WorkMessage([this] { store(uuid, R"({"speed": 2})"); }, written),
                                              Util::MESSAGE_PRIO_DATA));
    // The queue holds the write and then the load: its critical mark of two tells when.
    dataThread.setQueueLimits(2, 0);
    Command::WebSocketResponseObject notification(element);
    // The fetch runs on its own thread because it blocks until the stalled data thread has run the
    // load.
    std::thread loading([&] { EXPECT_TRUE(trigger.fetchData(element, notification, c.origin)); });
    // The queue turns critical at two entries, that is, once the load has been queued next to the
    // write.
    while (!dataThread.isQueueCritical())
    {
      std::this_thread::yield();
    }
    dataThread.setQueueLimits(0, 0);
    stalled.unlock();
    loading.join();
    EXPECT_EQ(c.seen, notification.getDataAsJsonObject()->getValue<int>("speed"));
    // Waiting for the write makes the next case, and the fixture's teardown, start with the queue
    // drained.
    ASSERT_TRUE(written->tryWait(10000));
  }
}

// A data thread that does not answer holds no subscription thread for ever: the fetch fails and
// the new subscription is refused as unavailable once the wait limit has passed; the work the
// data thread does late touches nothing of the callers'.
TEST_F(MappingServiceSubscrTriggerTest, AStalledDataThreadIsWaitedForAtMostTheWaitLimit)
{
  std::mutex stall;
  std::unique_lock<std::mutex> stalled(stall);
  Poco::SharedPtr<Poco::SynchronizedObject> held(new Poco::SynchronizedObject());
  // This message blocks the data thread, so everything the trigger queues after it waits past the
  // limit.
  ASSERT_TRUE(dataThread.enqueueDataMessage(new WorkMessage([&stall] { std::lock_guard<std::mutex> pass(stall); }, held),
                                            Util::MESSAGE_PRIO_DATA));
  // With a 100 ms limit, both calls below give up after about 100 ms instead of the default.
  trigger.setWaitLimit(std::chrono::milliseconds(100));

  {
    // The block destroys the notification and message before the data thread is released. The late
    // fetch and check must therefore not write into them.
    Command::WebSocketResponseObject notification;
    EXPECT_FALSE(trigger.fetchData(subscription("/svc/things"), notification, Service::ChangeOrigin::CLIENT));
    std::string message;
    EXPECT_EQ(503, check(trigger, "/svc/things/" + uuid, &message));
    EXPECT_EQ("internal server error", message);
  }
  EXPECT_TRUE(log.contains("Error: fetchData No answer of the data thread within 100 ms!"));
  EXPECT_TRUE(log.contains("Error: verifySubscriptionDest No answer of the data thread within 100 ms!"));

  stalled.unlock();
  // Messages of the same priority run in order, so this empty work finishes only after the late
  // fetch and check.
  onDataThread([] {});  // the late fetch and check have run by now
  trigger.setWaitLimit(MappingServiceSubscrTrigger::DEFAULT_WAIT_LIMIT);
  Command::WebSocketResponseObject notification;
  EXPECT_TRUE(trigger.fetchData(subscription("/svc/things"), notification, Service::ChangeOrigin::CLIENT));
  EXPECT_EQ(0, check(trigger, "/svc/things/" + uuid));
}

// A subscription's load on the data thread writes what its client made (a page out of range, at
// every change) as its connection's line: no more than its connection's limit lets pass, the rest
// counted. Without a limit, or once its connection has gone, each load writes its line, and so
// does each GET of that page, whatever the subscriptions' limits.
TEST_F(MappingServiceSubscrTriggerTest, ALoadsLinesPassOnlyAsItsConnectionsLogLimitLetsThem)
{
  // The second object makes the resource's range fixed and small, so offset 500 lies outside it.
  insert();
  const std::string event = "/svc/things?$offset=500";
  const std::string outOfRange = "Error: Paging offset value 500 outside of range. (-2...1)";
  constexpr std::size_t LOADS = 8;
  constexpr unsigned LIMIT = 3;
  // A fixed clock keeps every load at the same instant, so the limiter's allowance never renews.
  const std::chrono::steady_clock::time_point now{std::chrono::seconds(100)};
  auto limiter = std::make_shared<Logging::LineLimiter>("the client", LIMIT);
  SubscriptionRequest limited = subscription(event);
  limited.setLineLimit(Logging::LineLimitRoute{limiter, [now] { return now; }});
  const SubscriptionRequest unlimited = subscription(event);
  const auto load = [this](const SubscriptionRequest& request) {
    Command::WebSocketResponseObject notification(request);
    trigger.fetchData(request, notification, Service::ChangeOrigin::CLIENT);
  };

  for (std::size_t i = 0; i < LOADS; ++i)
  {
    // These loads are queued from the test thread, yet each line is written under the request's
    // limit: 3 of 8 pass.
    load(limited);
  }
  EXPECT_EQ(LIMIT, log.count(outOfRange));
  EXPECT_EQ(0u, log.count("Trace: fetchData with direct access"));
  const std::uint64_t leftOut = limiter->leftOut();
  // At least 8 - 3 = 5 lines were counted as left out.
  EXPECT_GE(leftOut, LOADS - LIMIT);

  log.clear();
  for (std::size_t i = 0; i < LOADS; ++i)
  {
    load(unlimited);
    Command::HttpResponse answer;
    // A plain GET runs through the base class's queryCache on the data thread. It writes its line
    // unlimited, like the unlimited subscription.
    onDataThread([&] { cache.JSONDataCache::queryCache(Command::RequestBase(event), answer, PORT); });
  }
  limiter.reset();
  load(limited);
  // Eight unlimited loads and eight GETs write 16 lines. Once the limiter is gone, the limited
  // request writes the seventeenth, and no summary about the client appears.
  EXPECT_EQ(2 * LOADS + 1, log.count(outOfRange));
  EXPECT_FALSE(log.contains("log lines about the client"));
}

}  // namespace
}  // namespace Mapping
}  // namespace Zuno
