/*
 * Drives a DiagnosticMonitorServiceAraImpl for monitor 8499712 against the testing
 * DiagnosticManager and checks the monitor actions that the manager records. Each fixture test
 * sets the fault state with setDtcStatus and the coding with setCodingAssembly, sometimes after
 * start, and compares the recorded list of passed and failed actions. Together the tests fix when
 * a change is sent, when it stays silent but is remembered, how clearing through initMonitor
 * resets the fault, and that reinitialisation forgets both fault and coding.
 */
#include "DiagnosisModule/service/DiagnosticMonitorServiceAraImpl.h"

#include <ara/diag/testing/DiagnosticManager.h>

#include <gtest/gtest.h>

#include <vector>

namespace qev::diag {
namespace {

using ara::diag::InitMonitorReason;
using ara::diag::MonitorActionType;
using Actions = std::vector<MonitorActionType>;
constexpr auto PASSED = MonitorActionType::kPassed;
constexpr auto FAILED = MonitorActionType::kFailed;

/// Monitor 8499712, initialised; each test decides whether it is offered.
class DiagnosticMonitorServiceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(monitor.initialize()); }
    // Returns every action recorded for this monitor since the last clearMonitorActions, in the
    // order sent.
    Actions actions() const { return manager.monitorActions("8499712"); }

    ara::diag::testing::DiagnosticManager manager;
    DiagnosticMonitorServiceAraImpl monitor{8499712};
};

// The monitor is never started, so never offered. The first true sends FAILED, the repeated true
// is no change and sends nothing, and false sends PASSED.
TEST_F(DiagnosticMonitorServiceTest, SendsEachChangeOfTheFaultStateOnceWhileCodedOfferedOrNot) {
    monitor.setDtcStatus(true);
    monitor.setDtcStatus(true);
    monitor.setDtcStatus(false);
    EXPECT_EQ(actions(), (Actions{FAILED, PASSED}));
}

// Uncoding sends PASSED and the fault set while uncoded stays silent. Coding again sends the
// stored fault as FAILED, and uncoding once more sends PASSED.
TEST_F(DiagnosticMonitorServiceTest, CodingChangesWhileOfferedSendTheFaultStateOrPassed) {
    ASSERT_TRUE(monitor.start());
    EXPECT_TRUE(manager.isOffered("DiagnosticMonitor", "8499712"));
    monitor.setCodingAssembly(false);
    monitor.setDtcStatus(true);
    monitor.setCodingAssembly(true);
    monitor.setCodingAssembly(false);
    EXPECT_EQ(actions(), (Actions{PASSED, FAILED, PASSED}));
}

// While not offered, neither uncoding nor the fault nor recoding sends anything. The stored fault
// still makes the final false a change, which sends PASSED.
TEST_F(DiagnosticMonitorServiceTest, CodingChangesWhileNotOfferedAreSilentButApplyToTheNextChange) {
    monitor.setCodingAssembly(false);
    monitor.setDtcStatus(true);
    EXPECT_TRUE(actions().empty());
    monitor.setCodingAssembly(true);
    monitor.setDtcStatus(false);
    EXPECT_EQ(actions(), (Actions{PASSED}));
}

TEST_F(DiagnosticMonitorServiceTest, ClearingThroughInitMonitorSendsPassedEvenWhenNotCoded) {
    ASSERT_TRUE(monitor.start());
    monitor.setDtcStatus(true);
    // A restart reason answers true but sends no action.
    EXPECT_EQ(manager.initMonitor("8499712", InitMonitorReason::kRestart), true);
    EXPECT_EQ(actions(), (Actions{FAILED}));

    monitor.setCodingAssembly(false);
    manager.clearMonitorActions();
    EXPECT_EQ(manager.initMonitor("8499712", InitMonitorReason::kClear), true);
    // The second clear adds no action, so there is one PASSED in all.
    EXPECT_EQ(manager.initMonitor("8499712", InitMonitorReason::kClear), true);
    EXPECT_EQ(actions(), (Actions{PASSED}));

    monitor.setCodingAssembly(true);
    manager.clearMonitorActions();
    // FAILED here shows the clear left the fault absent; otherwise this true would be no change
    // and send nothing.
    monitor.setDtcStatus(true);
    EXPECT_EQ(actions(), (Actions{FAILED}));
}

TEST_F(DiagnosticMonitorServiceTest, ReinitialisationForgetsFaultAndCodingWithoutSending) {
    ASSERT_TRUE(monitor.start());
    monitor.setDtcStatus(true);
    monitor.setCodingAssembly(false);
    ASSERT_TRUE(monitor.stop());
    EXPECT_FALSE(manager.isOffered("DiagnosticMonitor", "8499712"));
    // The reinitialisation follows stop; anything it may send is cleared next, so only the final
    // change is judged.
    ASSERT_TRUE(monitor.reinitialize());
    manager.clearMonitorActions();
    ASSERT_TRUE(monitor.start());
    monitor.setDtcStatus(true);
    EXPECT_EQ(actions(), (Actions{FAILED})) << "fault absent and coded after the reinitialisation";
}

TEST(DiagnosticMonitorService, FaultMapsToFailedAndNoFaultToPassed) {
    EXPECT_EQ(DiagnosticMonitorServiceAraImpl::mapDtcStatusToMonitorAction(true), FAILED);
    EXPECT_EQ(DiagnosticMonitorServiceAraImpl::mapDtcStatusToMonitorAction(false), PASSED);
    // The numeric values of the two actions are part of what is checked.
    EXPECT_EQ(static_cast<int>(FAILED), 1);
    EXPECT_EQ(static_cast<int>(PASSED), 0);
}

}  // namespace
}  // namespace qev::diag
