/*
 * Drives a timer manager whose clock moves forward only through advance, and records each firing
 * together with its time on that clock, so a test can compare the firing order as a list of
 * strings. The fixture holds the manager, the time point at which the test began, and the trace.
 * The cases cover several things: the order of timers due at the same instant, callbacks that
 * start or stop timers during a step, wrapping of timer ids, reset, a zero interval, and callbacks
 * that throw or are empty.
 */
#include <tq/testing/ManualTimerManager.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tq::testing::ManualTimerManager;

// Each firing as "<label>@<ms on the manual clock>".
class ManualClock : public ::testing::Test {
protected:
    // The lambda reads the clock when it fires, not when record is called, so the entry shows the
    // firing time.
    std::function<void()> record(const std::string& label) {
        return [this, label] { trace.push_back(label + "@" + std::to_string(clock())); };
    }
    long long clock() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(manager.now() - origin).count();
    }

    ManualTimerManager manager;
    // Members are initialized in declaration order, so origin must stay below manager to read a
    // constructed manager.
    const ManualTimerManager::Clock::time_point origin = manager.now();
    std::vector<std::string> trace;
};

TEST_F(ManualClock, FiresInDueOrderAndInStartOrderAtTheSameInstant) {
    manager.startTimer(record("A"), 100ms);
    manager.startIntervalTimer(record("tick"), false, 50ms);
    // This timer is given an absolute time point rather than a delay, and it lands at 100 like A.
    manager.startTimer(record("B"), manager.now() + 100ms);
    manager.startTimer(record("C"), 50ms);
    // Only the timers due at 50 have fired so far. The interval tick fires before C because it was
    // started first.
    manager.advance(99ms);
    EXPECT_EQ((std::vector<std::string>{"tick@50", "C@50"}), trace);
    // At 100, the timers due then fire in the order they were started: A, then tick, then B. The
    // tick fires again at 150.
    manager.advance(51ms);
    EXPECT_EQ((std::vector<std::string>{"tick@50", "C@50", "A@100", "tick@100", "B@100", "tick@150"}), trace);
    EXPECT_EQ(150, clock());
}

// "first" fires at 100. It starts "chained", due 50ms later at 150, and stops "doomed" before that
// timer's due time of 120.
TEST_F(ManualClock, CallbacksMayStartStopAndRestartWithinTheStep) {
    unsigned short doomed = 0;
    manager.startTimer([&] {
        trace.push_back("first@" + std::to_string(clock()));
        manager.startTimer(record("chained"), 50ms);
        manager.stopTimer(doomed);
    }, 100ms);
    doomed = manager.startTimer(record("doomed"), 120ms);
    const auto restarted = manager.startTimer(record("restarted"), 10ms);
    // The restart moves "restarted" to 160 and the delay adds 40, so it fires at 200.
    ASSERT_TRUE(manager.restartTimer(restarted, 160ms));
    ASSERT_TRUE(manager.delayTimer(restarted, 40ms));
    manager.advance(1000ms);
    EXPECT_EQ((std::vector<std::string>{"first@100", "chained@150", "restarted@200"}), trace);
    EXPECT_EQ(0u, manager.pendingCount());
}

// Restarting a timer to the same due time still puts it behind the timers already due at that
// instant.
TEST_F(ManualClock, ARestartedRequestFiresAfterOthersDueAtTheSameInstant) {
    const auto early = manager.startTimer(record("restarted"), 100ms);
    manager.startTimer(record("other"), 100ms);
    ASSERT_TRUE(manager.restartTimer(early, 100ms));
    manager.advance(100ms);
    EXPECT_EQ((std::vector<std::string>{"other@100", "restarted@100"}), trace);
}

// The only id still in use is 1, held by "pending". After id 65535 the counter wraps, skips 1, and
// hands out 2.
TEST_F(ManualClock, IdsWrapAfter65535StartsAndSkipThoseStillPending) {
    const auto pending = manager.startTimer(record("pending"), 1h);
    EXPECT_EQ(1, pending);
    for (unsigned int expected = 2; expected <= 0xFFFF; ++expected) {
        const auto id = manager.startTimer(record("x"), 1ms);
        ASSERT_EQ(expected, id);
        ASSERT_TRUE(manager.stopTimer(id));
    }
    const auto fresh = manager.startTimer(record("fresh"), 1ms);
    EXPECT_EQ(2, fresh);
    EXPECT_TRUE(manager.stopTimer(fresh));
    EXPECT_EQ(1u, manager.pendingCount());
    EXPECT_TRUE(manager.stopTimer(pending));
}

// Reset drops both the interval timer and the one-shot timer, so advancing fires nothing. An
// interval of zero throws std::invalid_argument.
TEST_F(ManualClock, ResetDropsEveryRequestAndAZeroIntervalIsRefused) {
    manager.startIntervalTimer(record("tick"), true, 10ms);
    manager.startTimer(record("once"), 10ms);
    EXPECT_TRUE(manager.reset());
    manager.advance(100ms);
    EXPECT_TRUE(trace.empty());
    EXPECT_THROW(manager.startIntervalTimer(record("spin"), false, 0ms), std::invalid_argument);
}

// Both the throwing callback and the empty function are due at 10, yet the step still reaches
// "after" at 20.
TEST_F(ManualClock, AThrowingCallbackIsDroppedAndTheStepGoesOn) {
    manager.startTimer([] { throw std::runtime_error("callback failed"); }, 10ms);
    manager.startTimer(std::function<void()>(), 10ms);
    manager.startTimer(record("after"), 20ms);
    manager.advance(20ms);
    EXPECT_EQ(std::vector<std::string>{"after@20"}, trace);
}

}  // namespace
