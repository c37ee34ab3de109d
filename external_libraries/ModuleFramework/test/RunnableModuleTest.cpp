/*
 * Tests the lifecycle and message thread of a runnable module, using a test module whose hooks
 * return settable results and whose BLOCK message parks the thread until a gate opens.
 * processMessage records each finished message under the mutex and notifies the shared condition
 * variable. The test thread therefore waits, with a timeout, on the processed count or the blocked
 * state instead of sleeping. The fixture gives the module a logger and a transaction-id generator
 * and captures log output for the checks.
 */
#include <tq/RunnableModule.h>
#include <tq/testing/TestLogging.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>

namespace rtest {
enum class TestType : std::uint8_t { UNKNOWN = 0, STOP = 1, WORK = 2, BLOCK = 3, THROW = 4, UNHANDLED = 5 };
inline const char* messageTypeName(TestType type) {
    switch (type) {
        case TestType::UNKNOWN: return "UNKNOWN";
        case TestType::STOP: return "STOP";
        case TestType::WORK: return "WORK";
        case TestType::BLOCK: return "BLOCK";
        case TestType::THROW: return "THROW";
        case TestType::UNHANDLED: return "UNHANDLED";
    }
    return nullptr;
}

class TestModuleInterface : public tq::BasicModule {
public:
    virtual void setTransactionIdGenerator(std::shared_ptr<tq::TransactionIdGenerator> generator) = 0;
};

// A module whose hooks can be made to fail and whose BLOCK message waits for a gate.
class TestModule : public tq::RunnableModule<TestModuleInterface, TestType> {
public:
    // Stops the thread before this class's mutex, condition variable and vectors are destroyed.
    // The BLOCK handler still uses them while it runs.
    ~TestModule() override { stopThread(); }

    // The hooks return these flags, so a test clears one before driving the module to make that
    // step fail.
    bool requiredOk = true, initOk = true, reinitOk = true, startOk = true, stopOk = true, shutdownOk = true;
    // A stop opens the gate of a BLOCK message in hand, as a module whose work waits for another
    // thread makes it give way.
    bool stopOpensGate = false;
    int initCalls = 0;

    void post(TestType type, tq::MessagePriority priority = tq::MessagePriority::NORMAL) {
        enqueue(std::make_unique<tq::Message<TestType>>(type, priority));
    }
    void openGate() {
        std::lock_guard<std::mutex> lock(mutex_);
        gateOpen_ = true;
        gate_.notify_all();
    }
    // Returns false if no BLOCK message is parked within 10 seconds.
    bool waitUntilBlocked() {
        std::unique_lock<std::mutex> lock(mutex_);
        return gate_.wait_for(lock, std::chrono::seconds(10), [this] { return blocked_; });
    }
    tq::TransactionId idSeenWhileBlocked() const { return idWhileBlocked_; }
    std::vector<TestType> processed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return processed_;
    }
    std::size_t queued() { return queue().size(); }
    bool waitProcessed(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return gate_.wait_for(lock, std::chrono::seconds(10), [&] { return processed_.size() >= count; });
    }

protected:
    bool checkRequiredInterfaces() override { return requiredOk; }
    // The comma operator counts the call first and then returns initOk.
    bool customInitialize() override { return ++initCalls, initOk; }
    bool customReinitialize() override { return reinitOk; }
    bool customStart() override { return startOk; }
    bool customStop() override { return stopOk; }
    bool customShutdown() override { return shutdownOk; }
    void interruptCurrentWork() override {
        if (stopOpensGate) {
            openGate();
        }
    }
    bool processMessage(tq::Message<TestType>& message) override {
        switch (message.getMessageType()) {
            // The throw leaves before the recording step, so THROW never appears in processed.
            case TestType::THROW: throw std::runtime_error("boom");
            // Returning false also skips the recording, and the test expects the framework to log
            // "Cannot process".
            case TestType::UNHANDLED: return false;
            // Marks the thread as blocked and keeps the id in hand so another thread can compare
            // it. It notifies the waiters, then holds the thread until the gate opens and falls
            // through to be recorded.
            case TestType::BLOCK: {
                std::unique_lock<std::mutex> lock(mutex_);
                blocked_ = true;
                idWhileBlocked_ = getCurrentlyProcessedTransactionId();
                gate_.notify_all();
                gate_.wait(lock, [this] { return gateOpen_; });
                break;
            }
            default: break;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        processed_.push_back(message.getMessageType());
        gate_.notify_all();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable gate_;
    bool gateOpen_ = false;
    bool blocked_ = false;
    tq::TransactionId idWhileBlocked_;
    std::vector<TestType> processed_;
};
}  // namespace rtest

namespace {

using rtest::TestModule;
using rtest::TestType;
using tq::ModuleStatus;

class RunnableModule : public ::testing::Test {
protected:
    void SetUp() override {
        module.setLogger(tq::testing::makeLogger("TEST"));
        module.setTransactionIdGenerator(std::make_shared<tq::TransactionIdGenerator>());
    }
    ara::log::LogCapture capture;
    TestModule module;
};

TEST_F(RunnableModule, GoesThroughItsWholeLifeCycle) {
    EXPECT_EQ(ModuleStatus::CREATED, module.getStatus());
    // A created module cannot shut down.
    EXPECT_FALSE(module.shutdown());
    ASSERT_TRUE(module.initialize());
    EXPECT_EQ(ModuleStatus::INITIALIZED, module.getStatus());
    EXPECT_TRUE(module.initialize());  // no hook again
    EXPECT_EQ(1, module.initCalls);
    EXPECT_FALSE(module.shutdown());  // only a stopped module shuts down
    ASSERT_TRUE(module.start());
    EXPECT_EQ(ModuleStatus::RUNNING, module.getStatus());
    // Initializing fails while the module is running, but starting again succeeds.
    EXPECT_FALSE(module.initialize());
    EXPECT_TRUE(module.start());
    ASSERT_TRUE(module.stop());
    EXPECT_EQ(ModuleStatus::STOPPED, module.getStatus());
    EXPECT_TRUE(capture.contains("Thread terminating..."));
    // After a stop, only reinitialize brings the module back, and repeating it succeeds.
    EXPECT_FALSE(module.initialize());
    ASSERT_TRUE(module.reinitialize());
    EXPECT_TRUE(module.reinitialize());
    ASSERT_TRUE(module.start());
    module.post(TestType::WORK);
    ASSERT_TRUE(module.stop());
    ASSERT_TRUE(module.shutdown());
    EXPECT_EQ(ModuleStatus::SHUTDOWN, module.getStatus());
    // A shut-down module cannot start, but it can be initialized again, which runs the hook a
    // second time.
    EXPECT_FALSE(module.start());
    ASSERT_TRUE(module.initialize());
    EXPECT_EQ(2, module.initCalls);
}

TEST_F(RunnableModule, StopEndsTheThreadAndLeavesNoStopBehind) {
    ASSERT_TRUE(module.initialize());
    ASSERT_TRUE(module.start());
    module.post(TestType::WORK);
    // Waiting for the WORK ensures the thread is inside its loop before the stop.
    ASSERT_TRUE(module.waitProcessed(1));
    ASSERT_TRUE(module.stop());
    const auto texts = capture.texts("TEST");
    EXPECT_EQ("Thread terminating...", texts.back());
    // Whether the thread took the STOP or ended on the request first, none is left queued.
    EXPECT_EQ(0u, module.queued());
}

struct HookCase {
    const char* name;
    // A member pointer to the flag that the case clears.
    bool TestModule::*hook;
    std::function<bool(TestModule&)> drive;  // the steps up to and including the failing one
    ModuleStatus expectedAfterFailure;
    const char* errorLine;  // nullptr: the framework logs nothing
};

class FailingHook : public RunnableModule, public ::testing::WithParamInterface<HookCase> {};

TEST_P(FailingHook, FailsTheStepAndKeepsTheStatus) {
    const HookCase& c = GetParam();
    module.*(c.hook) = false;
    EXPECT_FALSE(c.drive(module));
    EXPECT_EQ(c.expectedAfterFailure, module.getStatus());
    if (c.errorLine != nullptr) {
        EXPECT_TRUE(capture.contains(c.errorLine));
    }
}

bool init(TestModule& m) { return m.initialize(); }
bool initStart(TestModule& m) { return m.initialize() && m.start(); }
bool toStopped(TestModule& m) { return m.initialize() && m.start() && m.stop(); }

// Each instance is named after its case. Failed start and failed shutdown are expected to log
// nothing.
INSTANTIATE_TEST_SUITE_P(
    RunnableModule, FailingHook,
    ::testing::Values(
        HookCase{"required", &TestModule::requiredOk, init, ModuleStatus::CREATED, "RequiredInterfaces failed"},
        HookCase{"init", &TestModule::initOk, init, ModuleStatus::CREATED, "CustomInitialization failed"},
        HookCase{"start", &TestModule::startOk, initStart, ModuleStatus::INITIALIZED, nullptr},
        HookCase{"reinit", &TestModule::reinitOk, [](TestModule& m) { return toStopped(m) && m.reinitialize(); },
                 ModuleStatus::STOPPED, "CustomInitialization failed"},
        HookCase{"shutdown", &TestModule::shutdownOk, [](TestModule& m) { return toStopped(m) && m.shutdown(); },
                 ModuleStatus::STOPPED, nullptr}),
    [](const auto& tested) { return std::string(tested.param.name); });

// A failing customStop still leaves the module STOPPED, and a second stop then succeeds.
TEST_F(RunnableModule, FailedStopStillStopsAndASecondStopSucceeds) {
    module.stopOk = false;
    ASSERT_TRUE(module.initialize());
    ASSERT_TRUE(module.start());
    EXPECT_FALSE(module.stop());
    EXPECT_EQ(ModuleStatus::STOPPED, module.getStatus());
    EXPECT_TRUE(module.stop());
}

TEST_F(RunnableModule, InitializeWithoutLoggerFailsSilently) {
    // This module has no logger, so initializing it fails and writes no log record.
    TestModule bare;
    EXPECT_FALSE(bare.initialize());
    EXPECT_TRUE(capture.records().empty());
}

// All three messages are queued before the start. Waiting for WORK, which was posted last, lets
// the other two be handled first. UNHANDLED carries id 0, the first id from the generator.
TEST_F(RunnableModule, UnhandledAndThrowingMessagesAreLoggedAndTheLoopGoesOn) {
    ASSERT_TRUE(module.initialize());
    module.post(TestType::UNHANDLED);
    module.post(TestType::THROW);
    module.post(TestType::WORK);
    ASSERT_TRUE(module.start());
    ASSERT_TRUE(module.waitProcessed(1));
    ASSERT_TRUE(module.stop());
    EXPECT_TRUE(capture.contains("Cannot process Message(type=UNHANDLED id=0)"));
    EXPECT_TRUE(capture.contains("Caught Exception in run: boom"));
    EXPECT_EQ(std::vector<TestType>{TestType::WORK}, module.processed());
}

TEST_F(RunnableModule, StopDuringALongMessageReturnsAfterItAndTheNextStartRuns) {
    ASSERT_TRUE(module.initialize());
    ASSERT_TRUE(module.start());
    module.post(TestType::BLOCK);
    ASSERT_TRUE(module.waitUntilBlocked());
    EXPECT_TRUE(module.idSeenWhileBlocked().isValid());
    // The id in hand can be read from the test thread, and it matches the one seen inside the
    // handler.
    EXPECT_EQ(module.idSeenWhileBlocked(), module.getCurrentlyProcessedTransactionId());  // from another thread
    auto stopped = std::async(std::launch::async, [&] { return module.stop(); });
    // This WORK is queued while the stop is waiting for BLOCK to finish.
    module.post(TestType::WORK);
    module.openGate();
    EXPECT_TRUE(stopped.get());
    // After the stop, no transaction is in hand.
    EXPECT_FALSE(module.getCurrentlyProcessedTransactionId().isValid());

    // The WORK queued behind the stop waits for the next run; no stale STOP ends that run.
    ASSERT_TRUE(module.start());
    module.post(TestType::WORK);
    ASSERT_TRUE(module.waitProcessed(3));
    ASSERT_TRUE(module.stop());
    EXPECT_EQ((std::vector<TestType>{TestType::BLOCK, TestType::WORK, TestType::WORK}), module.processed());
}

TEST_F(RunnableModule, StopLetsTheMessageInHandGiveWayAndLeavesTheQueuedOnesQueued) {
    // With this flag set, the stop's interrupt opens the gate itself.
    module.stopOpensGate = true;
    ASSERT_TRUE(module.initialize());
    ASSERT_TRUE(module.start());
    module.post(TestType::BLOCK);
    ASSERT_TRUE(module.waitUntilBlocked());
    for (int i = 0; i < 100; ++i) {
        // A hundred WORK messages of mixed priority wait behind BLOCK.
        module.post(TestType::WORK, i % 2 == 0 ? tq::MessagePriority::HIGH : tq::MessagePriority::NORMAL);
    }

    // Nobody but the stop opens the gate (the test only after waiting in vain).
    auto stopped = std::async(std::launch::async, [&] { return module.stop(); });
    const bool gaveWay = stopped.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Opening the gate here only releases the thread if the stop never gave way, so a failure
    // cannot hang the test.
    module.openGate();
    EXPECT_TRUE(gaveWay);
    EXPECT_TRUE(stopped.get());

    EXPECT_EQ(std::vector<TestType>{TestType::BLOCK}, module.processed());
    // None of the queued WORK messages ran, and all 100 are still queued.
    EXPECT_EQ(100u, module.queued());
}

TEST_F(RunnableModule, ReinitializeDropsQueuedMessages) {
    ASSERT_TRUE(module.initialize());
    ASSERT_TRUE(module.start());
    ASSERT_TRUE(module.stop());
    module.post(TestType::WORK);
    EXPECT_EQ(1u, module.queued());
    // Reinitializing empties the queue of the message posted while the module was stopped.
    ASSERT_TRUE(module.reinitialize());
    EXPECT_EQ(0u, module.queued());
}

TEST_F(RunnableModule, DestroyingARunningModuleStopsItsThread) {
    auto running = std::make_unique<TestModule>();
    running->setLogger(tq::testing::makeLogger("GONE"));
    ASSERT_TRUE(running->initialize());
    ASSERT_TRUE(running->start());
    running->post(TestType::WORK);
    running.reset();
    // With a zero timeout, the line must already be logged by the time reset returns.
    EXPECT_TRUE(capture.waitForText("Thread terminating...", "GONE", std::chrono::milliseconds(0)));
}

}  // namespace
