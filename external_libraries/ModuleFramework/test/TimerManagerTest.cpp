#include "Trace.h"

#include <tq/ThreadPoolImpl.h>
#include <tq/TimerManagerImpl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tqtest::Trace;

// The real manager on a one-worker pool: callbacks run one at a time in the order the
// timer thread handed them over, so a trace shows the firing order.
class TimerManager : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pool->start()); }

    std::function<void()> record(const std::string& label) {
        return [this, label] { trace.add(label); };
    }

    Trace trace;  // outlives the manager and the pool, whose callbacks use it
    std::shared_ptr<tq::ThreadPoolImpl> pool = std::make_shared<tq::ThreadPoolImpl>(1);
    std::unique_ptr<tq::TimerManagerImpl> manager = std::make_unique<tq::TimerManagerImpl>(pool);
};

TEST_F(TimerManager, CallbacksRunOnThePoolWorker) {
    ASSERT_TRUE(pool->enqueue(record("worker")));
    manager->startTimer(record("one-shot"), 0ms);
    manager->startIntervalTimer(record("interval"), false, 1ms);
    manager->startTimer(record("time point"), Clock::now());
    ASSERT_TRUE(trace.waitForCount(5));
    const auto threads = trace.threads();
    for (const auto& thread : threads) {
        EXPECT_EQ(threads.front(), thread);  // the one worker, never the timer thread
    }
}

TEST_F(TimerManager, EqualDueTimesFireInIdOrder) {
    manager->setTimerIdGenerator(std::make_unique<tq::UniqueIdGenerator>(1, 3));
    const Clock::time_point due = Clock::now() + 500ms;
    const auto first = manager->startTimer(record("first"), Clock::now() + 1h);  // id 1, for the wrap
    manager->stopTimer(first);
    EXPECT_EQ(2, manager->startTimer(record("id 2"), due));
    EXPECT_EQ(3, manager->startTimer(record("id 3"), due));
    EXPECT_EQ(1, manager->startTimer(record("id 1"), due));  // started last, smallest id
    if (Clock::now() >= due) {
        GTEST_SKIP() << "the starts took longer than the due time; the order is not shown";
    }
    ASSERT_TRUE(trace.waitForCount(3));
    EXPECT_EQ((std::vector<std::string>{"id 1", "id 2", "id 3"}), trace.labels());
}

TEST_F(TimerManager, StopAndRestartReachTheRightRequestAfterTheIdsWrapped) {
    manager->setTimerIdGenerator(std::make_unique<tq::UniqueIdGenerator>(1, 3));
    const auto old = manager->startTimer(record("old"), 1h);
    EXPECT_EQ(1, old);
    manager->startTimer(record("2"), 0ms);
    manager->startTimer(record("3"), 0ms);
    ASSERT_TRUE(trace.waitForCount(2));

    // The generator wraps to 1, which the old request still holds.
    const auto fresh = manager->startTimer(record("fresh"), 1h);
    EXPECT_EQ(2, fresh);
    const auto third = manager->startTimer(record("third"), 1h);
    EXPECT_EQ(3, third);
    EXPECT_THROW(manager->startTimer(record("none"), 1h), std::runtime_error);  // every id pending

    EXPECT_TRUE(manager->restartTimer(fresh, 0ms));
    ASSERT_TRUE(trace.waitForCount(3));
    EXPECT_EQ("fresh", trace.labels().back());
    EXPECT_FALSE(manager->restartTimer(fresh, 0ms));  // a fired one-shot request is gone
    EXPECT_TRUE(manager->stopTimer(third));
    EXPECT_FALSE(manager->stopTimer(third));
    EXPECT_TRUE(manager->stopTimer(old));
}

TEST_F(TimerManager, IdsBeginAgainAtOneAfter65535Starts) {
    for (unsigned int expected = 1; expected <= 0xFFFF; ++expected) {
        const auto id = manager->startTimer([] {}, 1h);
        ASSERT_EQ(expected, id);
        ASSERT_TRUE(manager->stopTimer(id));
    }
    EXPECT_EQ(1, manager->startTimer([] {}, 1h));
}

TEST_F(TimerManager, StrictIntervalsCatchUpAndRelaxedOnesDoNot) {
    const auto strict = manager->startIntervalTimer(record("strict"), false, 1h);
    const auto relaxed = manager->startIntervalTimer(record("relaxed"), true, 1h);
    // Ten periods late: the strict request keeps its phase and fires once per missed period
    // (the ten due times up to its start); the relaxed one fires once and goes on from then.
    ASSERT_TRUE(manager->delayTimer(strict, -10h));
    ASSERT_TRUE(manager->delayTimer(relaxed, -10h));
    // Due after every catch-up firing; the one worker runs the callbacks in firing order.
    manager->startTimer(record("sync"), 0ms);
    ASSERT_TRUE(trace.waitForCount(12));
    auto labels = trace.labels();
    EXPECT_EQ("sync", labels.back());
    EXPECT_EQ(10, std::count(labels.begin(), labels.end(), "strict"));
    EXPECT_EQ(1, std::count(labels.begin(), labels.end(), "relaxed"));
    EXPECT_TRUE(manager->stopTimer(strict));  // the id stays valid across the re-arms
    EXPECT_TRUE(manager->stopTimer(relaxed));
}

TEST_F(TimerManager, AnEarlierRequestWakesTheWaitingThread) {
    manager->startTimer(record("late"), 1h);
    const auto later = manager->startTimer(record("restarted"), 2h);
    manager->startTimer(record("new"), 0ms);
    ASSERT_TRUE(trace.waitForCount(1));
    ASSERT_TRUE(manager->restartTimer(later, 0ms));  // not the earliest, now before it
    ASSERT_TRUE(trace.waitForCount(2));
    EXPECT_EQ((std::vector<std::string>{"new", "restarted"}), trace.labels());
}

TEST_F(TimerManager, StoppedAndResetRequestsAreGoneForGood) {
    const auto stopped = manager->startIntervalTimer(record("stopped"), false, 1h);
    ASSERT_TRUE(manager->stopTimer(stopped));
    EXPECT_FALSE(manager->stopTimer(stopped));
    EXPECT_FALSE(manager->delayTimer(stopped, -2h));
    const auto dropped = manager->startTimer(record("reset"), 1h);
    EXPECT_TRUE(manager->reset());
    EXPECT_FALSE(manager->restartTimer(dropped, 0ms));
    // The thread, woken by the reset, waits for the next start.
    manager->startTimer(record("sync"), 0ms);
    ASSERT_TRUE(trace.waitForCount(1));
    EXPECT_EQ(std::vector<std::string>{"sync"}, trace.labels());
}

TEST_F(TimerManager, AStoppedPoolLosesCallbacksButIntervalsKeepTheirRhythm) {
    ASSERT_TRUE(pool->stop());
    manager->startIntervalTimer(record("tick"), false, 1ms);
    ASSERT_TRUE(pool->start());
    EXPECT_TRUE(trace.waitForCount(2));
}

// A pool whose first enqueue throws, standing for any failure within a timer cycle.
class FailingOncePool : public tq::ThreadPoolBase {
public:
    explicit FailingOncePool(std::shared_ptr<tq::ThreadPoolBase> pool) : pool_(std::move(pool)) {}
    bool start() override { return pool_->start(); }
    bool stop() override { return pool_->stop(); }
    bool reset() override { return pool_->reset(); }
    bool enqueue(std::function<void()> task) override {
        if (!failed_.exchange(true)) {
            throw std::runtime_error("enqueue failed");
        }
        return pool_->enqueue(std::move(task));
    }

private:
    std::shared_ptr<tq::ThreadPoolBase> pool_;
    std::atomic<bool> failed_{false};
};

TEST_F(TimerManager, AFailedCycleDoesNotEndTheTimerThread) {
    manager->setThreadPool(std::make_shared<FailingOncePool>(pool));
    manager->startTimer(record("lost"), 0ms);
    manager->startTimer(record("after"), 10ms);
    ASSERT_TRUE(trace.waitForCount(1));
    EXPECT_EQ(std::vector<std::string>{"after"}, trace.labels());
}

}  // namespace
