#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <new>
#include <vector>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <Poco/Buffer.h>
#include <Poco/Exception.h>
#include <Poco/Net/WebSocket.h>

#include "Command/WebSocketResponseObject.h"
#include "Logging/testing/LogRecorder.h"
#include "SubscriptionHandling/SubscriptionUpdater.h"
#include "SubscriptionTestKit.h"
#include "Util/testing/Recorder.h"
#include "Websocket/WebsocketConnectionManager.h"

namespace Zuno {
namespace Service {
namespace {

using testing::SubscriptionTestKit;
using testing::subscribeRequest;

/// A subscription whose tries are scripted: each try is recorded with its time, then the
/// script says whether it is done; the idle time is fixed. A try can be held until released.
class ScriptedSubscription : public SubscriptionObject
{
public:
  ScriptedSubscription(const Net::WebSocketProxy& proxy, Poco::UInt32 idleMs, std::function<bool()> script)
    : SubscriptionObject(proxy, subscribeRequest("/svc/res")), m_idleMs(idleMs), m_script(std::move(script))
  {
  }

  void subscribedDataChanged(ChangeOrigin) override {}

  bool tryToSendUpdate() override
  {
    tries.add(Poco::Clock());
    std::unique_lock<std::mutex> lock(m_holdMutex);
    m_released.wait(lock, [this] { return !m_held; });
    lock.unlock();
    return m_script();
  }

  void hold()
  {
    std::lock_guard<std::mutex> lock(m_holdMutex);
    m_held = true;
  }

  void release()
  {
    std::lock_guard<std::mutex> lock(m_holdMutex);
    m_held = false;
    m_released.notify_all();
  }

  Zuno::testing::Recorder<Poco::Clock> tries;

private:
  Poco::UInt32 getIdleTimeLocked() const override { return m_idleMs; }
  bool canSendNowLocked() const override { return true; }
  void handleNewScheduler() const override {}
  void sentLocked(const SharedNotificationPtr&) override {}

  const Poco::UInt32 m_idleMs;
  const std::function<bool()> m_script;
  std::mutex m_holdMutex;
  std::condition_variable m_released;
  bool m_held = false;
};

using ScriptedPtr = Poco::SharedPtr<ScriptedSubscription>;

/// A text larger than half a send queue's bound: it finds room in an empty queue only, so that a
/// connection has room for one such text at a time.
std::string largeText(const std::string& member)
{
  return "{\"" + member + "\":\"" + std::string(Net::WebsocketConnectionManager::MAX_QUEUED_BYTES / 2, 'x') + "\"}";
}

/// A subscription whose notification is one large text (largeText), written as a change's is:
/// at its turn and with room in its connection's send queue (hasRoomLocked), and waiting for room
/// otherwise. A mark the application made is urgent until it is written. After each write it
/// runs its script with no lock held, which may mark it again. One made unchanging finds, after
/// its first write, what the client has at every load: its mark is served without a write.
class RoomTakingSubscription : public SubscriptionObject
{
public:
  RoomTakingSubscription(const Net::WebSocketProxy& proxy, const std::string& name, std::function<void()> written,
                         bool unchanging = false)
    : SubscriptionObject(proxy, subscribeRequest("/svc/res#" + name)),
      m_notification(std::make_shared<const SharedNotification>(new Command::WebSocketResponseObject(
        Command::WebSocketResponseObject::fromJsonString("{\"data\":" + largeText("pad") + "}")))),
      m_written(std::move(written)),
      m_unchanging(unchanging)
  {
  }

  void subscribedDataChanged(ChangeOrigin origin) override
  {
    {
      qev::MutexLock lock(m_mutex);
      m_marked = true;
      m_urgent = m_urgent || origin == ChangeOrigin::APPLICATION;
    }
    schedule();
  }

  bool tryToSendUpdate() override
  {
    bool news = false;
    {
      qev::MutexLock lock(m_mutex);
      if (!m_marked)
      {
        return true;
      }
      if (!hasRoomLocked())
      {
        return false;
      }
      news = !m_unchanging || !m_wroteOnce;
      if (news && !sendLocked(m_notification, Delivery::IF_ROOM))
      {
        return false;
      }
      if (!news)
      {
        stopWaitingForRoomLocked();  // nothing new: nothing to write
      }
      m_wroteOnce = m_wroteOnce || news;
      m_marked = false;
      m_urgent = false;
    }
    if (news)
    {
      m_written();
    }
    return true;
  }

private:
  Poco::UInt32 getIdleTimeLocked() const override { return 0; }
  bool canSendNowLocked() const override { return true; }
  void handleNewScheduler() const override {}
  void sentLocked(const SharedNotificationPtr&) override {}

  const SharedNotificationPtr m_notification;
  const std::function<void()> m_written;
  const bool m_unchanging;
  bool m_marked QEV_GUARDED_BY(m_mutex) = false;
  bool m_wroteOnce QEV_GUARDED_BY(m_mutex) = false;
};

using RoomTakingPtr = Poco::SharedPtr<RoomTakingSubscription>;

/// The fragment of the event of the next text the client reads (the name of a
/// RoomTakingSubscription); empty for a text without an event. A large text is searched, not
/// parsed.
std::string nextFragment(Poco::Net::WebSocket& client)
{
  Poco::Buffer<char> frame(0);
  int flags = 0;
  client.receiveFrame(frame, flags);
  const std::string text(frame.begin(), frame.size());
  const std::string key = "\"event\":\"/svc/res#";
  const std::size_t at = text.rfind(key);
  if (at == std::string::npos)
  {
    return std::string();
  }
  const std::size_t start = at + key.size();
  return text.substr(start, text.find('"', start) - start);
}

class SubscriptionUpdaterTest : public ::testing::Test
{
protected:
  ScriptedPtr scripted(Poco::UInt32 idleMs, std::function<bool()> script = [] { return true; },
                       std::size_t connection = 0)
  {
    ScriptedPtr subscription = new ScriptedSubscription(kit.proxy(connection), idleMs, std::move(script));
    updater.add(subscription);
    return subscription;
  }

  /// A script that asks to be tried again once and is done at the second try. It lives with
  /// the subscription, which the updater may still try after the test's last look.
  static std::function<bool()> secondTryDone()
  {
    auto calls = std::make_shared<int>(0);
    return [calls] { return ++*calls > 1; };
  }

  /// Keeps the updater's thread inside a try of its own, so that what is scheduled meanwhile
  /// waits for the next pass together.
  ScriptedPtr occupyThread()
  {
    ScriptedPtr blocker = scripted(0);
    blocker->hold();
    blocker->schedule();
    EXPECT_TRUE(blocker->tries.waitForCount(1));
    return blocker;
  }

  /// A subscription of the connection that records its tries by name into the order.
  ScriptedPtr named(std::size_t connection, const std::string& name)
  {
    return scripted(0, [this, name] { order.add(name); return true; }, connection);
  }

  /// count subscriptions of the connection named prefix0, prefix1, ..., each scheduled (in the
  /// urgent lane when urgent), kept in marks.
  void scheduleNamed(std::size_t connection, const std::string& prefix, int count, bool urgent = false)
  {
    for (int i = 0; i < count; ++i)
    {
      marks.push_back(named(connection, prefix + std::to_string(i)));
      EXPECT_TRUE(updater.schedule(marks.back().get(), urgent));
    }
  }

  /// How many tries of others came between the two names' tries.
  long triesBetween(const std::string& first, const std::string& second)
  {
    const auto items = order.items();
    const auto a = std::find(items.begin(), items.end(), first);
    const auto b = std::find(items.begin(), items.end(), second);
    EXPECT_TRUE(a != items.end() && b != items.end());
    return std::distance(a, b) - 1;
  }

  /// Updates the application writes without a pause in the room line tests.
  static constexpr int DISPLAY_WRITES = 12;

  /// Reads into read, by name, what the client of connection 0 gets after a filler that leaves
  /// no room: a display page that the application marks again as soon as it is written,
  /// DISPLAY_WRITES times, and the client's own page, waiting in the line since before the
  /// display's first mark. With an unchanging page, one that goes before the own page in the line
  /// (it was sent last before it) is marked again by a client's write with each display update,
  /// and its loads find nothing new to send.
  void readWhileTheApplicationWritesWithoutAPause(bool unchangingPage)
  {
    // Little of what is sent waits in the sockets: the send queue holds the rest.
    kit.client().socket.setReceiveBufferSize(16 * 1024);
    Poco::Net::WebSocket serverSide(*kit.proxy().websocket());
    serverSide.setSendBufferSize(4096);
    std::vector<std::string> names;
    if (unchangingPage)
    {
      names.push_back("unchanging");
      pages.push_back(new RoomTakingSubscription(kit.proxy(), names.back(), [] {}, true));
    }
    names.push_back("own");
    pages.push_back(new RoomTakingSubscription(kit.proxy(), names.back(), [] {}));
    for (std::size_t i = 0; i < pages.size(); ++i)
    {
      updater.add(pages[i]);
      pages[i]->subscribedDataChanged(ChangeOrigin::CLIENT);
      ASSERT_EQ(names[i], nextFragment(kit.client().socket));  // the page the client has
    }
    kit.proxy().write(largeText("filler"));  // no room until the client has read it
    pages.back()->subscribedDataChanged(ChangeOrigin::CLIENT);  // the own page waits for room
    ASSERT_TRUE(log.waitFor("subscription waits for room in its connection's line"));
    RoomTakingSubscription* const unchanging = unchangingPage ? pages.front().get() : nullptr;
    auto self = std::make_shared<RoomTakingSubscription*>(nullptr);
    auto writes = std::make_shared<int>(0);
    pages.push_back(new RoomTakingSubscription(kit.proxy(), "display", [unchanging, self, writes] {
      if (unchanging != nullptr)
      {
        unchanging->subscribedDataChanged(ChangeOrigin::CLIENT);
      }
      if (++*writes < DISPLAY_WRITES)
      {
        (*self)->subscribedDataChanged(ChangeOrigin::APPLICATION);
      }
    }));
    *self = pages.back().get();
    updater.add(pages.back());
    pages.back()->subscribedDataChanged(ChangeOrigin::APPLICATION);
    ASSERT_TRUE(log.waitFor("subscription waits for room in its connection's line", 2));

    // The client reads one text after the other: each makes room for the next.
    ASSERT_EQ("", nextFragment(kit.client().socket));  // the filler
    for (int i = 0; i <= DISPLAY_WRITES; ++i)
    {
      read.push_back(nextFragment(kit.client().socket));
    }
  }

  /// What the client reads in the room line tests: URGENT_TRIES_IN_A_ROW of the display's
  /// updates, its own page, and the rest of the display's.
  static std::vector<std::string> aShareOfTheDisplaysThenOwn()
  {
    std::vector<std::string> expected(SubscriptionUpdater::URGENT_TRIES_IN_A_ROW, "display");
    expected.push_back("own");
    expected.resize(DISPLAY_WRITES + 1, "display");
    return expected;
  }

  Zuno::testing::LogRecorder log;
  SubscriptionTestKit kit{3};
  Zuno::testing::Recorder<std::string> order;
  /// The subscriptions scheduleNamed made; they live with the test, as the updater may still
  /// try them.
  std::vector<ScriptedPtr> marks;
  /// The pages of the room line tests, which live with the test for the same reason.
  std::vector<RoomTakingPtr> pages;
  /// What the client read in a room line test, by name.
  std::vector<std::string> read;
  SubscriptionUpdater updater;
};

struct WaitCase
{
  Poco::UInt32 wait;
  Poco::UInt32 idle;
  Poco::UInt32 next;
};

class NextWait : public ::testing::TestWithParam<WaitCase>
{
};

TEST_P(NextWait, IsTheShortestIdleTimeAskedForAndNeverLongerThanTheCurrentWait)
{
  EXPECT_EQ(GetParam().next, SubscriptionUpdater::nextWait(GetParam().wait, GetParam().idle));
}

INSTANTIATE_TEST_SUITE_P(Table, NextWait,
                         ::testing::Values(WaitCase{SubscriptionUpdater::MAX_WAIT_MS, 1200, 1200},
                                           WaitCase{SubscriptionUpdater::MAX_WAIT_MS, 7000,
                                                    SubscriptionUpdater::MAX_WAIT_MS},
                                           WaitCase{SubscriptionUpdater::MAX_WAIT_MS, 0, 0}, WaitCase{1200, 3000, 1200},
                                           WaitCase{1200, 1200, 1200}));

TEST_F(SubscriptionUpdaterTest, ASubscriptionThatCannotSendYetIsTriedAgainNoSoonerThanItsIdleTime)
{
  ScriptedPtr subscription = scripted(100, secondTryDone());
  subscription->schedule();

  ASSERT_TRUE(subscription->tries.waitForCount(2));
  const auto tries = subscription->tries.items();
  EXPECT_GE(tries[1] - tries[0], 99 * 1000);
  EXPECT_TRUE(log.contains("Debug: re-schedule subscription"));
}

TEST_F(SubscriptionUpdaterTest, AnIdleTimeOfZeroIsTriedInTheNextPassWithoutSleeping)
{
  ScriptedPtr subscription = scripted(0, secondTryDone());
  subscription->schedule();

  ASSERT_TRUE(subscription->tries.waitForCount(2));
  const auto tries = subscription->tries.items();
  EXPECT_LT(tries[1] - tries[0], static_cast<Poco::Clock::ClockDiff>(SubscriptionUpdater::MAX_WAIT_MS) * 1000 / 2);
}

TEST_F(SubscriptionUpdaterTest, SchedulingTwiceBeforeThePassQueuesOnce)
{
  ScriptedPtr blocker = occupyThread();
  ScriptedPtr subscription = scripted(0);
  subscription->schedule();
  subscription->schedule();
  EXPECT_TRUE(log.contains("Trace: subscription already scheduled"));

  blocker->release();
  ScriptedPtr last = scripted(0);
  last->schedule();
  ASSERT_TRUE(last->tries.waitForCount(1));
  EXPECT_EQ(1u, subscription->tries.items().size());
}

TEST_F(SubscriptionUpdaterTest, SubscriptionsRemovedOrClearedWhileScheduledAreNotTried)
{
  ScriptedPtr blocker = occupyThread();
  ScriptedPtr removed = scripted(0);
  ScriptedPtr cleared = scripted(0);
  removed->schedule();
  cleared->schedule();
  updater.remove(removed);
  updater.clear();

  blocker->release();
  ScriptedPtr last = scripted(0);
  last->schedule();
  ASSERT_TRUE(last->tries.waitForCount(1));
  EXPECT_TRUE(removed->tries.items().empty());
  EXPECT_TRUE(cleared->tries.items().empty());
}

TEST_F(SubscriptionUpdaterTest, ASubscriptionWithoutUpdaterOrNotRegisteredIsNotScheduled)
{
  ScriptedPtr detached = new ScriptedSubscription(kit.proxy(), 0, [] { return true; });
  detached->schedule();
  EXPECT_TRUE(log.contains("Warning: schedule: scheduler not set, subscription object is not fully initialised"));

  EXPECT_FALSE(updater.schedule(detached.get()));
  EXPECT_TRUE(log.contains("Warning: addToSchedule: subscription not registered."));
  updater.remove(detached);
  EXPECT_TRUE(log.contains("Debug: SubscriptionUpdater::remove: subscription not found"));
  EXPECT_THROW(updater.remove(SubscriptionObjectPtr()), Poco::NullPointerException);
}

// The connections take turns, one try each: one with a single mark waits for one try of a
// connection with a thousand, not for all of them.
TEST_F(SubscriptionUpdaterTest, OneMarkOfAConnectionIsTriedAfterAtMostOneTryOfABusyConnection)
{
  ScriptedPtr blocker = occupyThread();
  scheduleNamed(0, "busy", 1000);
  ScriptedPtr single = named(1, "single");
  single->schedule();

  blocker->release();
  ASSERT_TRUE(single->tries.waitForCount(1));
  ASSERT_TRUE(order.waitForCount(1001));
  EXPECT_LE(triesBetween("busy0", "single"), 0);
  EXPECT_EQ("busy999", order.items().back());
}

// A connection that gets a mark while the others take their turns joins the round at its end:
// it waits for one try of each of them, not for the round to end.
TEST_F(SubscriptionUpdaterTest, AMarkMadeDuringARoundIsTriedInThatRound)
{
  ScriptedPtr blocker = occupyThread();
  std::vector<ScriptedPtr> busy;
  ScriptedPtr held;
  for (int i = 0; i < 100; ++i)
  {
    busy.push_back(named(0, "a" + std::to_string(i)));
    busy.push_back(named(1, "b" + std::to_string(i)));
    if (i == 10)
    {
      held = busy.back();
      held->hold();
    }
  }
  for (ScriptedPtr& each : busy)
  {
    each->schedule();
  }
  blocker->release();
  ASSERT_TRUE(held->tries.waitForCount(1));  // "b10" in hand, "a11" next
  ScriptedPtr joined = named(2, "joined");
  joined->schedule();
  held->release();

  ASSERT_TRUE(joined->tries.waitForCount(1));
  ASSERT_TRUE(order.waitForCount(201));
  EXPECT_LE(triesBetween("b10", "joined"), 2);
}

// What the application wrote goes first: an urgent mark is tried after the try in hand, ahead of
// the ordinary ones, and the urgent marks of the connections take turns as the others do, so
// that a display waits for one urgent try of each other connection at most. Not for ever: an
// ordinary mark waiting is tried after every URGENT_TRIES_IN_A_ROW urgent ones.
TEST_F(SubscriptionUpdaterTest, UrgentMarksAreTriedAheadInTurnsByConnectionAndLeaveOrdinaryOnesTheirShare)
{
  ScriptedPtr blocker = occupyThread();
  scheduleNamed(0, "ordinary", 100);
  scheduleNamed(1, "urgent", 100, true);
  ScriptedPtr display = named(2, "display");
  EXPECT_TRUE(updater.schedule(display.get(), true));

  blocker->release();
  ASSERT_TRUE(order.waitForCount(201));
  const auto items = order.items();
  EXPECT_LE(std::find(items.begin(), items.end(), "display") - items.begin(), 1);
  const long share = static_cast<long>(SubscriptionUpdater::URGENT_TRIES_IN_A_ROW);
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_EQ((share + 1) * (i + 1) - 1,
              std::find(items.begin(), items.end(), "ordinary" + std::to_string(i)) - items.begin());
  }
  // The 101 urgent ones, with an ordinary one after each share of them, came before the other
  // ordinary ones.
  EXPECT_EQ(std::find(items.begin(), items.end(), "urgent99") + 1,
            std::find(items.begin(), items.end(), "ordinary" + std::to_string(101 / share)));
}

// A display page that each application write marks again while its try loads (the application
// writing without a pause) keeps the urgent lane full; a client's own write is tried all the same,
// after at most URGENT_TRIES_IN_A_ROW of its tries, and again and again while it keeps writing.
TEST_F(SubscriptionUpdaterTest, AClientsOwnWriteIsTriedWhileTheApplicationWritesWithoutAPause)
{
  const int applicationWrites = 500;
  ScriptedPtr blocker = occupyThread();
  std::vector<ScriptedPtr> pages;
  for (std::size_t connection : {1, 2})
  {
    auto self = std::make_shared<ScriptedSubscription*>(nullptr);
    auto writes = std::make_shared<int>(0);
    pages.push_back(scripted(
      0,
      [this, self, writes] {
        order.add("page");
        if (++*writes < applicationWrites)
        {
          updater.schedule(*self, true);
        }
        return true;
      },
      connection));
    *self = pages.back().get();
    EXPECT_TRUE(updater.schedule(pages.back().get(), true));
  }
  scheduleNamed(0, "client", 3);

  blocker->release();
  ASSERT_TRUE(order.waitForCount(2 * applicationWrites + 3));
  const auto items = order.items();
  const long share = static_cast<long>(SubscriptionUpdater::URGENT_TRIES_IN_A_ROW);
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_EQ((share + 1) * (i + 1) - 1,
              std::find(items.begin(), items.end(), "client" + std::to_string(i)) - items.begin());
  }
}

// A client that reads slowly has room for one update at a time, and its connection's updates
// that wait for room take their turns in its line, what the application wrote first. A display
// page that the application marks again as soon as it is written (writing without a pause) keeps
// an urgent update waiting there all the time; the client's own page, waiting since before, gets
// the room after URGENT_TRIES_IN_A_ROW of the display's updates, and then the display's go first
// again. The whole order in which the client reads them is compared.
TEST_F(SubscriptionUpdaterTest, AClientsOwnUpdateGetsRoomAfterAShareOfTheApplicationsWhileItWritesWithoutAPause)
{
  ASSERT_NO_FATAL_FAILURE(readWhileTheApplicationWritesWithoutAPause(false));
  EXPECT_EQ(aShareOfTheDisplaysThenOwn(), read);
}

// As above, with a page older in the line than the client's own, which a client's write marks
// again with each display update and whose loads find what the client has: its turns take no
// room, so they neither end the display's share nor use up the turn owed to an ordinary update.
TEST_F(SubscriptionUpdaterTest, AnOlderPageThatFindsNothingNewLeavesTheClientsOwnUpdateItsShareOfRoom)
{
  ASSERT_NO_FATAL_FAILURE(readWhileTheApplicationWritesWithoutAPause(true));
  EXPECT_EQ(aShareOfTheDisplaysThenOwn(), read);
}

// A mark made urgent while it waits in its connection's ordinary queue is tried in the urgent
// lane, and once: the ordinary queue's item is passed over.
TEST_F(SubscriptionUpdaterTest, AMarkMadeUrgentWhileQueuedIsTriedAheadAndOnce)
{
  ScriptedPtr blocker = occupyThread();
  scheduleNamed(0, "ordinary", 50);
  ScriptedPtr raised = named(1, "raised");
  raised->schedule();
  EXPECT_TRUE(updater.schedule(raised.get(), true));
  EXPECT_TRUE(log.contains("Trace: subscription made urgent"));

  blocker->release();
  ASSERT_TRUE(order.waitForCount(51));
  ScriptedPtr last = named(2, "last");
  last->schedule();
  ASSERT_TRUE(last->tries.waitForCount(1));
  EXPECT_EQ("raised", order.items().front());
  EXPECT_EQ(1u, raised->tries.items().size());
}

struct ThrowCase
{
  const char* name;
  std::function<void()> raise;
  const char* logged;
};

class ATryThatThrows : public SubscriptionUpdaterTest, public ::testing::WithParamInterface<ThrowCase>
{
protected:
  /// The failing subscription's idle time, which is its retry wait.
  static constexpr Poco::UInt32 RETRY_MS = 50;
};

// Whatever a try throws ends that try only: the others are tried, the loop goes on, and the
// failing subscription keeps what it was asked to serve and is tried again after its retry wait.
TEST_P(ATryThatThrows, KeepsItsMarkAndKeepsNoOtherFromItsTry)
{
  auto calls = std::make_shared<int>(0);
  const std::function<void()> raise = GetParam().raise;
  ScriptedPtr blocker = occupyThread();
  ScriptedPtr failing = scripted(RETRY_MS, [calls, raise]() -> bool {
    if (++*calls == 1)
    {
      raise();
    }
    return true;
  });
  ScriptedPtr other = scripted(0);
  failing->schedule();
  other->schedule();

  blocker->release();
  ASSERT_TRUE(other->tries.waitForCount(1));
  ASSERT_TRUE(failing->tries.waitForCount(2));
  EXPECT_TRUE(log.waitFor(std::string("SubscriptionUpdater::processSchedule: Caught '") + GetParam().logged +
                           "' while call of update subscription"));
  const auto tries = failing->tries.items();
  EXPECT_GE(tries[1] - tries[0], static_cast<Poco::Clock::ClockDiff>(RETRY_MS - 1) * 1000);
  EXPECT_FALSE(log.contains("stopped processSchedule"));
}

INSTANTIATE_TEST_SUITE_P(
  Table, ATryThatThrows,
  ::testing::Values(ThrowCase{"PocoException", [] { throw Poco::IOException("lost"); }, "I/O error: lost"},
                    ThrowCase{"StdException", [] { throw std::runtime_error("broken"); }, "broken"},
                    ThrowCase{"BadAlloc", [] { throw std::bad_alloc(); }, "std::bad_alloc"},
                    ThrowCase{"AnythingElse", [] { throw 42; }, "unknown exception"}),
  [](const ::testing::TestParamInfo<ThrowCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace Service
}  // namespace Zuno
