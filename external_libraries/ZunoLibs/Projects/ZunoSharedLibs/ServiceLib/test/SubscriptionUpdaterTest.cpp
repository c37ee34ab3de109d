#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <Poco/Exception.h>

#include "Logging/testing/LogRecorder.h"
#include "SubscriptionHandling/SubscriptionUpdater.h"
#include "SubscriptionTestKit.h"
#include "Util/testing/Recorder.h"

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

  void subscribedDataChanged() override {}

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

class SubscriptionUpdaterTest : public ::testing::Test
{
protected:
  ScriptedPtr scripted(Poco::UInt32 idleMs, std::function<bool()> script = [] { return true; })
  {
    ScriptedPtr subscription = new ScriptedSubscription(kit.proxy(), idleMs, std::move(script));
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

  Zuno::testing::LogRecorder log;
  SubscriptionTestKit kit;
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

  updater.schedule(detached.get());
  EXPECT_TRUE(log.contains("Warning: addToSchedule: subscription not registered."));
  updater.remove(detached);
  EXPECT_TRUE(log.contains("Debug: SubscriptionUpdater::remove: subscription not found"));
  EXPECT_THROW(updater.remove(SubscriptionObjectPtr()), Poco::NullPointerException);
}

TEST_F(SubscriptionUpdaterTest, AnErrorOfOneSubscriptionIsLoggedAndTheOthersOfThePassAreStillTried)
{
  ScriptedPtr blocker = occupyThread();
  ScriptedPtr failing = scripted(0, []() -> bool { throw Poco::IOException("lost"); });
  ScriptedPtr other = scripted(0);
  failing->schedule();
  other->schedule();

  blocker->release();
  ASSERT_TRUE(other->tries.waitForCount(1));
  EXPECT_TRUE(
    log.waitFor("SubscriptionUpdater::processSchedule: Caught 'I/O error: lost' while call of update subscription"));
}

TEST_F(SubscriptionUpdaterTest, AnErrorOutsideTheLibrarysExceptionsEndsTheThreadAndTheNextSchedulingStartsItAgain)
{
  // The script lives with the subscription, which the updater may still try after the test.
  auto thrown = std::make_shared<bool>(false);
  ScriptedPtr subscription = scripted(0, [thrown]() -> bool {
    if (!*thrown)
    {
      *thrown = true;
      throw std::runtime_error("broken");
    }
    return true;
  });
  subscription->schedule();
  ASSERT_TRUE(log.waitFor("SubscriptionUpdater::processSchedule caught broken"));
  ASSERT_TRUE(log.waitFor("stopped processSchedule"));

  subscription->schedule();
  EXPECT_TRUE(subscription->tries.waitForCount(2));
}

}  // namespace
}  // namespace Service
}  // namespace Zuno
