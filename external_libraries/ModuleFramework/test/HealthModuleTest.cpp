/*
 * Tests the health module's alive-supervision reporting and the platform application-state
 * controller. A recording health manager takes the platform's place: it stores each reported
 * checkpoint and counts status queries under its own mutex, and a test can wait up to ten seconds
 * for a number of reports. Before each health test, the fixture gives the module a test logger,
 * that manager, a 10 ms cycle and checkpoint 1. The application-state tests reset the platform's
 * test state first.
 */
#include <tq/ApplicationStateControllerAraImpl.h>
#include <tq/health/HealthModuleImpl.h>
#include <tq/testing/TestLogging.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

using tq::ModuleStatus;

// Counts reports and status queries; reports can be made to fail.
class RecordingHealthManager final : public tq::health::HealthManagerBase {
public:
    bool reportResult = true;

    bool reportCheckpointReached(tq::health::HealthCheckpoint checkpoint) override {
        std::lock_guard<std::mutex> lock(mutex_);
        checkpoints_.push_back(checkpoint);
        changed_.notify_all();
        // The checkpoint is recorded before the set result is returned, so a failed report still
        // counts toward waitForReports.
        return reportResult;
    }
    bool logApplicationHealthStatus(tq::log::LoggerBase&) override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++statusQueries_;
        changed_.notify_all();
        return true;
    }
    bool logSupervisionEntityHealthStatus(tq::log::LoggerBase&, tq::health::HealthCheckpoint) override { return true; }

    bool waitForReports(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Gives false after ten seconds, so a test fails instead of hanging if reports stop.
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return checkpoints_.size() >= count; });
    }
    std::vector<tq::health::HealthCheckpoint> checkpoints() {
        std::lock_guard<std::mutex> lock(mutex_);
        return checkpoints_;
    }
    int statusQueries() {
        std::lock_guard<std::mutex> lock(mutex_);
        return statusQueries_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<tq::health::HealthCheckpoint> checkpoints_;
    int statusQueries_ = 0;
};

class HealthModule : public ::testing::Test {
protected:
    void SetUp() override {
        module.setLogger(tq::testing::makeLogger("HEAL"));
        module.setHealthManager(manager);
        module.setAliveSupervisionCyclicTime(10);
        module.setAliveSupervisionCheckpoint(1);
    }
    ara::log::LogCapture capture;
    std::shared_ptr<RecordingHealthManager> manager = std::make_shared<RecordingHealthManager>();
    tq::health::HealthModuleImpl module;
};

TEST_F(HealthModule, ReportsTheCheckpointAtOnceAndThenEveryCycle) {
    ASSERT_TRUE(module.initialize());
    ASSERT_TRUE(module.start());
    // Three reports mean the first one plus at least two cycles.
    ASSERT_TRUE(manager->waitForReports(3));
    ASSERT_TRUE(module.stop());
    for (auto checkpoint : manager->checkpoints()) {
        EXPECT_EQ(1, checkpoint);
    }
    EXPECT_EQ(0, manager->statusQueries());  // logging cycle 0: never asked
    // This is checked right after stop, so the thread's last line is already written and stop must
    // have waited for the thread to end.
    EXPECT_EQ("Thread terminating...", capture.texts("HEAL").back());
}

TEST_F(HealthModule, AFailedReportIsLoggedAndTheCycleGoesOn) {
    manager->reportResult = false;
    ASSERT_TRUE(module.initialize());
    ASSERT_TRUE(module.start());
    // A second report shows the cycle went on after the first one failed.
    ASSERT_TRUE(manager->waitForReports(2));
    ASSERT_TRUE(module.stop());
    EXPECT_TRUE(capture.contains("Reporting alive supervision checkpoint to platform failed!"));
}

TEST_F(HealthModule, StatusLoggingFollowsItsCycleOnlyWithDebugEnabled) {
    // At info threshold, status logging stays off even though its cycle is set.
    capture.setThreshold(ara::log::LogLevel::kInfo);
    module.setHealthStatusLoggingCyclicTime(10);
    ASSERT_TRUE(module.initialize());
    ASSERT_TRUE(module.start());
    ASSERT_TRUE(manager->waitForReports(3));
    EXPECT_EQ(0, manager->statusQueries());
    // Raising the threshold while running turns status logging on without a restart. Three more
    // reports give its 10 ms cycle time to come round.
    capture.setThreshold(ara::log::LogLevel::kDebug);
    const auto reports = manager->checkpoints().size();
    ASSERT_TRUE(manager->waitForReports(reports + 3));
    ASSERT_TRUE(module.stop());
    EXPECT_GT(manager->statusQueries(), 0);
}

TEST_F(HealthModule, StopWhileWaitingReturnsPromptly) {
    // One hour in milliseconds, so only the immediate first report can happen before stop.
    module.setAliveSupervisionCyclicTime(3600 * 1000);
    ASSERT_TRUE(module.initialize());
    ASSERT_TRUE(module.start());
    ASSERT_TRUE(manager->waitForReports(1));
    EXPECT_TRUE(module.stop());  // would take an hour without the wake-up
    // Exactly one report, so stop ended the wait rather than a cycle passing.
    EXPECT_EQ(1u, manager->checkpoints().size());
}

TEST_F(HealthModule, LifeCycleNeedsLoggerManagerAndCheckpoint) {
    tq::health::HealthModuleImpl bare;
    // A bare module has no logger, health manager or checkpoint, so initialize fails.
    EXPECT_FALSE(bare.initialize());
    bare.setLogger(tq::testing::makeLogger("HEAL"));
    bare.setHealthManager(manager);
    EXPECT_FALSE(bare.initialize());  // no checkpoint yet
    bare.setAliveSupervisionCheckpoint(1);
    ASSERT_TRUE(bare.initialize());
    // An initialized module refuses reinitialize and shutdown, and a running one also refuses
    // shutdown.
    EXPECT_FALSE(bare.reinitialize());
    EXPECT_FALSE(bare.shutdown());
    ASSERT_TRUE(bare.start());
    EXPECT_FALSE(bare.shutdown());
    ASSERT_TRUE(bare.stop());
    // A second stop on a stopped module still succeeds.
    EXPECT_TRUE(bare.stop());
    ASSERT_TRUE(bare.shutdown());
    EXPECT_EQ(ModuleStatus::SHUTDOWN, bare.getStatus());
    EXPECT_FALSE(bare.initialize());  // shutdown released the manager
    bare.setHealthManager(manager);
    EXPECT_TRUE(bare.initialize());
}

class ApplicationState : public ::testing::Test {
protected:
    void SetUp() override { ara::exec::testing::reset(); }
    tq::ApplicationStateControllerAraImpl controller;
};

TEST_F(ApplicationState, InitializingIsNotReportedAndTheOthersMapToThePlatform) {
    // INITIALIZING gives true though nothing is sent, as the expected list below shows only two
    // states.
    EXPECT_TRUE(controller.reportApplicationState(tq::ApplicationState::INITIALIZING));
    EXPECT_TRUE(controller.reportApplicationState(tq::ApplicationState::RUNNING));
    EXPECT_TRUE(controller.reportApplicationState(tq::ApplicationState::SHUTTINGDOWN));
    EXPECT_EQ((std::vector<ara::exec::ApplicationState>{ara::exec::ApplicationState::kRunning,
                                                        ara::exec::ApplicationState::kTerminating}),
              ara::exec::testing::reportedStates());
}

TEST_F(ApplicationState, RefusedOrThrowingReportsGiveFalse) {
    // Both failure modes of the platform's test state, a refusal and a thrown exception, come back
    // as false rather than as an exception.
    ara::exec::testing::setReportBehaviour(ara::exec::testing::ReportBehaviour::kRefuse);
    EXPECT_FALSE(controller.reportApplicationState(tq::ApplicationState::RUNNING));
    ara::exec::testing::setReportBehaviour(ara::exec::testing::ReportBehaviour::kThrow);
    EXPECT_FALSE(controller.reportApplicationState(tq::ApplicationState::RUNNING));
}

}  // namespace
