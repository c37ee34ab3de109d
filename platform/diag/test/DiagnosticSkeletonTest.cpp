/*
 * Tests a monitor skeleton subclass against the test DiagnosticManager. Calls reach InitMonitor
 * only between OfferService and StopOfferService. Actions sent through MonitorAction are recorded
 * per instance and in order. A skeleton with an empty instance name throws while it is being
 * built. RecordingMonitor keeps the last reason it was given, so a test can tell whether a call
 * reached it.
 */
#include <ara/diag/DiagnosticMonitorSkeleton.h>
#include <ara/diag/testing/DiagnosticManager.h>
#include <ara/core/promise.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace ara::diag {
namespace {

class RecordingMonitor final : public skeleton::DiagnosticMonitorSkeleton {
public:
    RecordingMonitor() : DiagnosticMonitorSkeleton("8499712", MethodCallProcessingMode::kEvent) {}
    // Withdrawing in the destructor means a monitor that a test leaves offered is no longer
    // reachable once it goes out of scope.
    ~RecordingMonitor() override { StopOfferService(); }

    ara::core::Future<void> InitMonitor(InitMonitorReason reason) override {
        lastReason = reason;
        // The promise is fulfilled before the future is returned, so the future is already ready
        // and the manager's success check turns it into true.
        ara::core::Promise<void> promise;
        auto future = promise.get_future();
        promise.set_value();
        return future;
    }

    std::optional<InitMonitorReason> lastReason;
};

TEST(DiagnosticSkeleton, TheManagerReachesASkeletonOnlyWhileItIsOffered) {
    testing::DiagnosticManager manager;
    RecordingMonitor monitor;
    // The monitor object exists but is not offered yet, so the manager finds no skeleton and
    // returns std::nullopt rather than false.
    EXPECT_EQ(manager.initMonitor("8499712", InitMonitorReason::kClear), std::nullopt);
    monitor.OfferService();
    EXPECT_TRUE(manager.isOffered("DiagnosticMonitor", "8499712"));
    EXPECT_EQ(manager.initMonitor("8499712", InitMonitorReason::kRestart), true);
    EXPECT_EQ(monitor.lastReason, InitMonitorReason::kRestart);
    monitor.StopOfferService();
    // After StopOfferService the call yields nullopt again. lastReason staying kRestart shows that
    // kClear never reached InitMonitor.
    EXPECT_EQ(manager.initMonitor("8499712", InitMonitorReason::kClear), std::nullopt);
    EXPECT_EQ(monitor.lastReason, InitMonitorReason::kRestart);
}

TEST(DiagnosticSkeleton, MonitorActionsAreRecordedPerMonitorAndInOrder) {
    testing::DiagnosticManager manager;
    RecordingMonitor monitor;
    // The monitor was never offered, yet its actions are still recorded.
    monitor.MonitorAction.Send(MonitorActionType::kFailed);
    monitor.MonitorAction.Send(MonitorActionType::kPassed);
    EXPECT_EQ(manager.monitorActions("8499712"),
              (std::vector<MonitorActionType>{MonitorActionType::kFailed, MonitorActionType::kPassed}));
    // Each entry is the instance, a colon and the enum's numeric value, so the expected kFailed,
    // kPassed sequence shows as "8499712:1", "8499712:0".
    EXPECT_EQ(manager.allMonitorActions(), (std::vector<std::string>{"8499712:1", "8499712:0"}));
    // An instance that sent nothing yields an empty list, not an error.
    EXPECT_TRUE(manager.monitorActions("8499713").empty());
}

TEST(DiagnosticSkeleton, AnEmptyInstanceIsRejected) {
    struct Unnamed final : skeleton::DiagnosticMonitorSkeleton {
        Unnamed() : DiagnosticMonitorSkeleton("", MethodCallProcessingMode::kEvent) {}
        ara::core::Future<void> InitMonitor(InitMonitorReason) override { return {}; }
    };
    // The exception comes out of the skeleton base constructor when it is given the empty instance
    // name.
    EXPECT_THROW(Unnamed{}, std::invalid_argument);
}

}  // namespace
}  // namespace ara::diag
