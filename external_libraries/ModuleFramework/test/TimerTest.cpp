/*
 * Tests the timer classes on two managers. On the real TimerManagerImpl with a one-worker pool, a
 * parameterised test checks that each timer kind calls back on the pool worker. On
 * ManualTimerManager, tests advance a manual clock and record the millisecond of each firing to
 * check due times, intervals, restarts and delays. The last tests cover lifetime: an expiry queued
 * after its timer is gone, a destruction that waits for a running callback, and a callback that
 * destroys its own timer.
 */
#include "Gate.h"
#include "Trace.h"

#include <tq/DataTimer.h>
#include <tq/StartAndForgetTimer.h>
#include <tq/ThreadPoolImpl.h>
#include <tq/Timer.h>
#include <tq/TimerManagerImpl.h>
#include <tq/testing/ManualTimerManager.h>
#include <tq/testing/RecordingThreadPool.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using tq::testing::ManualTimerManager;
using tqtest::Gate;
using tqtest::Trace;

// ---- On the real timer manager: where the callbacks run.

struct KindCase {
    // Also used as the instantiated test's name.
    const char* name;
    // Number of firings the test waits for before stopping the timer.
    std::size_t firings;  // to wait for
    // Starts a timer of this kind that records "fired 7" on each firing, and returns a function
    // that stops it.
    std::function<std::function<void()>(std::shared_ptr<tq::TimerManagerBase>, Trace&)> start;  // returns the stop
};

class TimerKind : public ::testing::TestWithParam<KindCase> {};

// The worker first logs "worker" so that the trace holds the worker's thread. Each firing after
// that must carry the label and run on that same thread.
TEST_P(TimerKind, FiresOnThePoolWorker) {
    Trace trace;
    auto pool = std::make_shared<tq::ThreadPoolImpl>(1);
    ASSERT_TRUE(pool->start());
    auto manager = std::make_shared<tq::TimerManagerImpl>(pool);
    ASSERT_TRUE(pool->enqueue([&] { trace.add("worker"); }));
    ASSERT_TRUE(trace.waitForCount(1));

    const auto stop = GetParam().start(manager, trace);
    ASSERT_TRUE(trace.waitForCount(1 + GetParam().firings));
    stop();
    const auto labels = trace.labels();
    const auto threads = trace.threads();
    for (std::size_t i = 1; i <= GetParam().firings; ++i) {
        EXPECT_EQ("fired 7", labels[i]);
        EXPECT_EQ(threads.front(), threads[i]);  // the one worker, never the timer thread
    }
    pool->stop();  // no callback runs after the timers are gone
}

// Uses id 7 so that the callback's label matches the other kinds. The returned stop function
// shares the timer, which keeps it alive until the test stops it.
std::function<void()> startTimer(std::shared_ptr<tq::TimerManagerBase> manager, Trace& trace, bool interval,
                                 bool relaxed) {
    auto timer = std::make_shared<tq::Timer>(manager, 7, [&trace](unsigned int id) {
        trace.add("fired " + std::to_string(id));
    }, interval);
    // Sets the interval flag again, together with relaxed, which the constructor does not take.
    timer->setIntervalTimer(interval, relaxed);
    timer->setDuration(1ms);
    timer->start();
    return [timer] { timer->stop(); };
}

INSTANTIATE_TEST_SUITE_P(
    Timers, TimerKind,
    ::testing::Values(
        KindCase{"OneShot", 1, [](auto m, Trace& trace) { return startTimer(m, trace, false, false); }},
        KindCase{"Interval", 3, [](auto m, Trace& trace) { return startTimer(m, trace, true, false); }},
        KindCase{"RelaxedInterval", 3, [](auto m, Trace& trace) { return startTimer(m, trace, true, true); }},
        KindCase{"Data", 1,
                 [](auto m, Trace& trace) {
                     // This id is 0, so the label comes from the data rather than the id. No
                     // duration is set, and the test still waits for one firing.
                     auto timer = std::make_shared<tq::DataTimer<std::string>>(m, 0, false);
                     timer->setData("fired 7");
                     timer->setTimerCallback([&trace](unsigned int, std::string data) { trace.add(data); });
                     timer->start();
                     return std::function<void()>([timer] { timer->stop(); });
                 }},
        KindCase{"StartAndForget", 1,
                 [](auto m, Trace& trace) {
                     // The local timer object ends when this lambda returns, yet its callback
                     // still fires once. There is nothing to stop, so the returned function is
                     // empty.
                     tq::StartAndForgetTimer timer(m);
                     timer.start(0ms, [&trace] { trace.add("fired 7"); });
                     return std::function<void()>([] {});
                 }}),
    [](const auto& tested) { return std::string(tested.param.name); });

// ---- On the manual clock: when they fire.

class TimerOnManualClock : public ::testing::Test {
protected:
    // Records the manual clock's milliseconds at each firing; the id is not used.
    tq::Timer::Callback record() {
        return [this](unsigned int id) { fired.push_back(clock()); };
    }
    long long clock() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(manager->now() - start).count();
    }

    std::shared_ptr<ManualTimerManager> manager = std::make_shared<ManualTimerManager>();
    // Declared after manager so that it can read manager->now().
    const ManualTimerManager::Clock::time_point start = manager->now();
    std::vector<long long> fired;  // the manual clock's milliseconds at each firing
};

// 4999 ms is one short of the due time. Afterwards the one-shot fires only once however far the
// clock moves, and leaves no pending request.
TEST_F(TimerOnManualClock, OneShotFiresOnceAfterItsDurationAndGoesIdle) {
    tq::Timer timer(manager, 3, record(), false);
    timer.setDuration(5000);
    timer.start();
    manager->advance(4999ms);
    EXPECT_TRUE(fired.empty());
    EXPECT_TRUE(timer.isActive());
    manager->advance(30000ms);
    EXPECT_EQ(std::vector<long long>{5000}, fired);
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(0u, manager->pendingCount());
}

// Fires at 800, 1600 and 2400 within the first 2500 ms; after stop no later firing comes.
TEST_F(TimerOnManualClock, IntervalFiresEveryPeriodAndStaysActiveUntilStopped) {
    tq::Timer timer(manager, 3, record(), true);
    timer.setDuration(800ms);
    timer.start();
    manager->advance(2500ms);
    EXPECT_TRUE(timer.isActive());
    timer.stop();
    manager->advance(5000ms);
    EXPECT_EQ((std::vector<long long>{800, 1600, 2400}), fired);
    EXPECT_FALSE(timer.isActive());
}

TEST_F(TimerOnManualClock, StartOnARunningTimerKeepsItsDueTimeAndRetriggerRestartsIt) {
    tq::Timer timer(manager, 3, record(), false);
    timer.setDuration(1000ms);
    timer.start();
    manager->advance(600ms);
    timer.start();  // unchanged: due at 1000
    manager->advance(600ms);
    // By 1200 the timer has fired at 1000 and is idle, so this start arms a new due time of 2200,
    // which the retrigger below replaces.
    timer.start();
    manager->advance(300ms);  // 1500
    timer.retrigger();        // due at 2500
    timer.addDelay(200ms);    // due at 2700
    manager->advance(2000ms);
    EXPECT_EQ((std::vector<long long>{1000, 2700}), fired);
    EXPECT_EQ(0u, manager->pendingCount());
}

// A default-constructed Timer has no manager, so start throws and the timer stays idle.
TEST_F(TimerOnManualClock, StartWithoutAManagerThrowsAndLeavesTheTimerIdle) {
    tq::Timer timer;
    try {
        timer.start();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("TimerManager not set", e.what());
    }
    EXPECT_FALSE(timer.isActive());
    timer.stop();  // idle: nothing
    timer.setTimerManager(manager);
    timer.setTimerCallback(record());
    // Once a manager and a callback are set, the same timer starts; with no duration set it fires
    // at 0.
    timer.start();
    manager->advance(0ms);
    EXPECT_EQ(std::vector<long long>{0}, fired);
}

// The callback receives the data set after start but before the due time, along with the timer's
// id 2.
TEST_F(TimerOnManualClock, DataTimerPassesTheDataHeldAtTheFiring) {
    tq::DataTimer<unsigned int> timer(manager, 2, false);
    std::vector<std::pair<unsigned int, unsigned int>> calls;
    timer.setTimerCallback([&](unsigned int id, unsigned int data) { calls.emplace_back(id, data); });
    timer.setDuration(100ms);
    timer.start();
    timer.setData(0x2A);
    manager->advance(100ms);
    EXPECT_EQ((std::vector<std::pair<unsigned int, unsigned int>>{{2, 0x2A}}), calls);
    EXPECT_FALSE(timer.isActive());
}

// Leaving the scope destroys a running interval timer; its request leaves the manager at once, so
// later advances fire nothing.
TEST_F(TimerOnManualClock, DestroyingARunningTimerRemovesItsRequest) {
    {
        tq::Timer timer(manager, 3, record(), true);
        timer.setDuration(100ms);
        timer.start();
        EXPECT_EQ(1u, manager->pendingCount());
    }
    EXPECT_EQ(0u, manager->pendingCount());
    manager->advance(1000ms);
    EXPECT_TRUE(fired.empty());
}

// Without a manager, start neither throws nor fires, so -1 never appears. Each start is a separate
// one-shot, by duration or by time point, and they fire in due order: 100 before 300.
TEST_F(TimerOnManualClock, StartAndForgetFiresEachStartOnceAndNothingWithoutAManager) {
    tq::StartAndForgetTimer unbound;
    unbound.start(0ms, [this] { fired.push_back(-1); });
    tq::StartAndForgetTimer timer(manager);
    timer.start(300ms, [this] { fired.push_back(clock()); });
    timer.start(manager->now() + 100ms, [this] { fired.push_back(clock()); });
    manager->advance(1000ms);
    EXPECT_EQ((std::vector<long long>{100, 300}), fired);
}

// ---- Lifetime: an expiry that meets a timer that is gone.

TEST(TimerLifetime, AnExpiryQueuedOnThePoolAfterTheTimerIsGoneDoesNothing) {
    // The pool holds the queued expiry until runAll, the timer is destroyed meanwhile, and the
    // task then runs without calling back.
    auto pool = std::make_shared<tq::testing::RecordingThreadPool>();
    auto manager = std::make_shared<tq::TimerManagerImpl>(pool);
    int calls = 0;
    auto timer = std::make_unique<tq::DataTimer<int>>(manager, 1, false);
    timer->setTimerCallback([&calls](unsigned int, int) { ++calls; });
    timer->start();
    ASSERT_TRUE(pool->waitForTasks(1));
    timer.reset();
    EXPECT_EQ(1u, pool->runAll());
    EXPECT_EQ(0, calls);
}

// The callback of `timer` reads `text`, which is destroyed right after the timer.
struct TimerOwner {
    // Declared before timer, so it is destroyed after the timer; the timer's destruction must wait
    // for any running callback that reads it.
    std::string text = "owner's member";
    tq::Timer timer;
};

// The callback blocks in the gate on the worker; the owner's destruction must wait for it to
// finish.
TEST(TimerLifetime, DestructionWaitsForACallbackRunningOnAWorker) {
    auto pool = std::make_shared<tq::ThreadPoolImpl>(1);
    ASSERT_TRUE(pool->start());
    auto manager = std::make_shared<tq::TimerManagerImpl>(pool);
    Gate gate;
    std::atomic<bool> finished{false};
    auto owner = std::make_unique<TimerOwner>();
    owner->timer.setTimerManager(manager);
    owner->timer.setTimerCallback([&gate, &finished, o = owner.get()](unsigned int) {
        gate.pass();
        EXPECT_EQ("owner's member", o->text);
        finished = true;
    });
    owner->timer.start();
    ASSERT_TRUE(gate.waitUntilHeld());
    // The gate opens only once the destruction has begun: a destruction that did not wait
    // would be over first.
    std::promise<void> destroying;
    // Opens the gate only after the promise signals that the destruction is about to begin.
    std::thread opener([&gate, begun = destroying.get_future()]() mutable {
        begun.wait();
        gate.open();
    });
    destroying.set_value();
    owner.reset();
    // The reset returned only after the callback had finished.
    EXPECT_TRUE(finished);
    opener.join();
}

// The callback resets the unique_ptr that owns its timer while it runs on the worker. The trace
// entry written after that shows the callback carried on to its end.
TEST(TimerLifetime, ACallbackMayDestroyItsOwnTimer) {
    Trace trace;
    auto pool = std::make_shared<tq::ThreadPoolImpl>(1);
    ASSERT_TRUE(pool->start());
    auto manager = std::make_shared<tq::TimerManagerImpl>(pool);
    // Built from the manager and false, with no id given.
    auto timer = std::make_unique<tq::Timer>(manager, false);
    timer->setTimerCallback([&](unsigned int) {
        timer.reset();
        trace.add("destroyed");
    });
    timer->start();
    EXPECT_TRUE(trace.waitForCount(1));
}

}  // namespace
