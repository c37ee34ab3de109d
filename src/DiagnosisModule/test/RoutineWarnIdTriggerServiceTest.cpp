#include "DiagnosisModule/service/RoutineWarnIdTriggerServiceAraImpl.h"

#include <ara/diag/testing/DiagnosticManager.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace qev::diag {
namespace {

/// The routine, offered, as the diagnostic manager calls it.
class RoutineWarnIdTriggerServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(routine.initialize());
        ASSERT_TRUE(routine.start());
    }

    void recordRequests() {
        routine.setRoutineWarnIdTriggerDataCallback([this](RoutineWarnIdTriggerData data) {
            requests.push_back(data);
            return tq::TransactionId(7);
        });
    }

    ara::diag::testing::DiagnosticManager manager;
    RoutineWarnIdTriggerServiceAraImpl routine{"1", ara::diag::MethodCallProcessingMode::kEvent};
    std::vector<RoutineWarnIdTriggerData> requests;
};

TEST_F(RoutineWarnIdTriggerServiceTest, StartHandsTheRequestOnAsItCameAndSucceeds) {
    recordRequests();
    EXPECT_EQ(manager.startRoutine(0xA05A, 1, 0xFFFF, 1, 0xA05B, 2), true);
    ASSERT_EQ(requests.size(), 1u);
    const auto& data = requests.front();
    EXPECT_EQ(data.notificationId1, 0xA05A);
    EXPECT_EQ(data.notificationId2, 0xFFFF);
    EXPECT_EQ(data.notificationId3, 0xA05B);
    EXPECT_EQ(data.action1, 1);
    EXPECT_EQ(data.action2, 1);
    EXPECT_EQ(data.action3, 2);
}

TEST_F(RoutineWarnIdTriggerServiceTest, StartFailsWhileNoCallbackTakesTheRequest) {
    EXPECT_EQ(manager.startRoutine(0xA05A, 1, 0xFFFF, 0, 0xFFFF, 0), false);
    EXPECT_EQ(routine.updateRoutineData({}), tq::TransactionId{});
}

TEST_F(RoutineWarnIdTriggerServiceTest, ResultsStopAndCancelAnswerTheSameWhateverWasStarted) {
    EXPECT_EQ(manager.requestRoutineResults(), std::optional<std::uint8_t>(0x20));
    recordRequests();
    manager.startRoutine(1, 1, 2, 1, 3, 1);
    EXPECT_EQ(manager.requestRoutineResults(), std::optional<std::uint8_t>(0x20));
    EXPECT_EQ(manager.stopRoutine(), true);
    EXPECT_EQ(manager.requestRoutineResults(), std::optional<std::uint8_t>(0x20));
    EXPECT_EQ(manager.cancelRoutine(), true);
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(RoutineWarnIdTriggerServiceTest, IsOfferedOnlyBetweenStartAndStop) {
    EXPECT_EQ(routine.getServiceId(), 0x0318);
    ASSERT_TRUE(routine.stop());
    EXPECT_EQ(manager.requestRoutineResults(), std::nullopt);
    EXPECT_FALSE(routine.stop());
    ASSERT_TRUE(routine.reinitialize());
    EXPECT_FALSE(routine.reinitialize());
    ASSERT_TRUE(routine.start());
    EXPECT_EQ(manager.requestRoutineResults(), std::optional<std::uint8_t>(0x20));
}

}  // namespace
}  // namespace qev::diag
