#include "Gate.h"
#include "Trace.h"

#include <tq/ThreadPoolImpl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>

namespace {

using tqtest::Gate;
using tqtest::Trace;

// A running one-worker pool whose worker is held by a gate, so that tasks queue behind it.
class HeldPool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pool.start());
        ASSERT_TRUE(pool.enqueue([this] { gate.pass(); }));
        ASSERT_TRUE(gate.waitUntilHeld());
    }
    void TearDown() override { gate.open(); }

    // Stops the pool while the worker is held: returns once the stop is under way.
    std::future<bool> stopWhileHeld() {
        auto stopped = std::async(std::launch::async, [this] { return pool.stop(); });
        // The stop is under way once the pool refuses tasks.
        while (pool.enqueue([this] { trace.add("late"); })) {
            std::this_thread::yield();
        }
        return stopped;
    }

    Gate gate;
    Trace trace;
    tq::ThreadPoolImpl pool{1};  // destroyed first: its workers use the gate and the trace
};

TEST(ThreadPool, RefusesTasksBeforeTheFirstStart) {
    Trace trace;
    tq::ThreadPoolImpl pool(1);
    EXPECT_FALSE(pool.enqueue([&] { trace.add("early"); }));
    ASSERT_TRUE(pool.start());
    EXPECT_FALSE(pool.start());
    ASSERT_TRUE(pool.enqueue([&] { trace.add("probe"); }));
    ASSERT_TRUE(trace.waitForCount(1));
    EXPECT_TRUE(pool.stop());
    EXPECT_FALSE(pool.stop());
    EXPECT_EQ(std::vector<std::string>{"probe"}, trace.labels());
}

TEST(ThreadPool, WithoutWorkersTasksAccumulateUntilReset) {
    tq::ThreadPoolImpl pool(0);
    bool ran = false;
    ASSERT_TRUE(pool.start());
    EXPECT_TRUE(pool.enqueue([&] { ran = true; }));
    EXPECT_FALSE(pool.reset());
    ASSERT_TRUE(pool.stop());
    EXPECT_TRUE(pool.reset());
    EXPECT_FALSE(ran);
}

TEST_F(HeldPool, TasksLeftAtAStopRunAfterTheNextStart) {
    ASSERT_TRUE(pool.enqueue([this] { trace.add("A"); }));
    ASSERT_TRUE(pool.enqueue([this] { trace.add("B"); }));
    auto stopped = stopWhileHeld();
    gate.open();
    ASSERT_TRUE(stopped.get());
    EXPECT_TRUE(trace.labels().empty());

    ASSERT_TRUE(pool.start());
    ASSERT_TRUE(pool.enqueue([this] { trace.add("C"); }));
    ASSERT_TRUE(trace.waitForCount(3));
    // The tasks queued while running come first, in order; "late" ones queued before the
    // stop took effect sit between them and C.
    const auto labels = trace.labels();
    EXPECT_EQ("A", labels[0]);
    EXPECT_EQ("B", labels[1]);
}

TEST_F(HeldPool, ResetActsOnlyWhenStoppedAndDropsTheQueue) {
    ASSERT_TRUE(pool.enqueue([this] { trace.add("dropped"); }));
    EXPECT_FALSE(pool.reset());  // running: the queue stays
    auto stopped = stopWhileHeld();
    gate.open();
    ASSERT_TRUE(stopped.get());
    EXPECT_TRUE(pool.reset());

    ASSERT_TRUE(pool.start());
    ASSERT_TRUE(pool.enqueue([this] { trace.add("probe"); }));
    ASSERT_TRUE(trace.waitForCount(1));
    EXPECT_EQ(std::vector<std::string>{"probe"}, trace.labels());
}

TEST(ThreadPool, AThrowingOrEmptyTaskIsDroppedAndTheWorkerGoesOn) {
    Trace trace;
    tq::ThreadPoolImpl pool(1);
    ASSERT_TRUE(pool.start());
    ASSERT_TRUE(pool.enqueue([] { throw std::runtime_error("task failed"); }));
    ASSERT_TRUE(pool.enqueue(std::function<void()>()));
    ASSERT_TRUE(pool.enqueue([] { throw 42; }));
    ASSERT_TRUE(pool.enqueue([&] { trace.add("after"); }));
    EXPECT_TRUE(trace.waitForCount(1));
}

TEST(ThreadPool, DestroyingARunningPoolWaitsForTheTaskInHand) {
    auto pool = std::make_unique<tq::ThreadPoolImpl>(4);
    Gate gate;
    std::atomic<bool> finished{false};
    ASSERT_TRUE(pool->start());
    ASSERT_TRUE(pool->enqueue([&] {
        gate.pass();
        finished = true;
    }));
    ASSERT_TRUE(gate.waitUntilHeld());
    auto destroyed = std::async(std::launch::async, [&] {
        pool.reset();
        return finished.load();
    });
    gate.open();
    EXPECT_TRUE(destroyed.get());
}

}  // namespace
