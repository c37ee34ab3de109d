#include "MainModule/HealthManager.h"

#include <ara/log/LogCapture.h>
#include <tq/testing/TestLogging.h>

#include <gtest/gtest.h>

namespace {

class HealthManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ara::phm::testing::reset(); }
    void TearDown() override { ara::phm::testing::reset(); }
};

TEST_F(HealthManagerTest, ReportsTheAliveCheckpointAsEntityAndCheckpoint6003) {
    qev::HealthManager manager;
    EXPECT_TRUE(manager.reportCheckpointReached(1));
    EXPECT_FALSE(manager.reportCheckpointReached(2));  // unmapped: caught, not reported
    const auto checkpoints = ara::phm::testing::checkpoints();
    ASSERT_EQ(1u, checkpoints.size());
    EXPECT_EQ("QEV", checkpoints[0].instanceId);
    EXPECT_EQ(6003, checkpoints[0].supervisedEntityId);
    EXPECT_EQ(6003, checkpoints[0].checkpointId);

    ara::phm::testing::setFailing(true);
    EXPECT_FALSE(manager.reportCheckpointReached(1));
}

// The engine reports for as long as it runs: the stand-in keeps the newest, counts them all.
TEST_F(HealthManagerTest, TheStandInKeepsTheNewestCheckpointsAndCountsEveryOne) {
    qev::HealthManager manager;
    for (int i = 0; i < 5000; ++i) {
        ASSERT_TRUE(manager.reportCheckpointReached(1));
    }
    // A zero wait passes only if all 5000 reports are already counted when the loop ends, while
    // the list below holds only the newest 4096 of them.
    EXPECT_TRUE(ara::phm::testing::waitForCheckpoints(5000, std::chrono::milliseconds(0)));
    const auto checkpoints = ara::phm::testing::checkpoints();
    ASSERT_EQ(4096u, checkpoints.size());
    // The kept checkpoints run oldest first, so the front's time stamp is never later than the
    // back's.
    EXPECT_LE(checkpoints.front().at, checkpoints.back().at);
}

TEST_F(HealthManagerTest, UnmappedCheckpointsThrowTheirTexts) {
    try {
        qev::HealthManager::mapCheckpointToAraSupervisionEntityId(2);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("Checkpoint '2' not mapped to ARA supervised entity!", e.what());
    }
    try {
        qev::HealthManager::mapCheckpointToAraCheckpointId(7);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("Checkpoint '7' not mapped to ARA checkpoint!", e.what());
    }
}

TEST_F(HealthManagerTest, LogsStatusesAndCatchesPlatformFailures) {
    ara::log::LogCapture capture;
    auto logger = tq::testing::makeLogger("HEAL");
    qev::HealthManager manager;
    ara::phm::testing::setStatus(ara::phm::ApplicationStatus::kExpired, ara::phm::SupervisionStatus::kFailed);
    EXPECT_TRUE(manager.logApplicationHealthStatus(*logger));
    EXPECT_TRUE(manager.logSupervisionEntityHealthStatus(*logger, 1));
    ara::phm::testing::setFailing(true);
    EXPECT_FALSE(manager.logApplicationHealthStatus(*logger));
    EXPECT_EQ((std::vector<std::string>{"Application Health Status: EXPIRED",
                                        "SupervisionEntity status of checkpoint 6003: FAILED",
                                        "Exception logApplicationHealthStatus: health management unreachable"}),
              capture.texts("HEAL"));
}

// Values cast in outside the mapped enumerators, such as 9 and 3, give the fallback text instead
// of throwing.
TEST_F(HealthManagerTest, StatusTextsFallBackForUnmappedValues) {
    EXPECT_EQ("STOPPED", qev::HealthManager::mapApplicationHealthStatusToString(ara::phm::ApplicationStatus::kStopped));
    EXPECT_EQ("UNKNOWN (not mapped)",
              qev::HealthManager::mapApplicationHealthStatusToString(static_cast<ara::phm::ApplicationStatus>(9)));
    EXPECT_EQ("UNKNOWN (not mapped)",
              qev::HealthManager::mapSupervisionStatusToString(static_cast<ara::phm::SupervisionStatus>(3)));
}

}  // namespace
