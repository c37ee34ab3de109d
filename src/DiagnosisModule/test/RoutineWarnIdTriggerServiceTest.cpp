/*
 * Checks the warn-id trigger routine as the testing DiagnosticManager calls it: a start hands the
 * six request values to the owner's callback, and the callback's answer settles the manager's
 * call. The fixture initialises and starts the routine, so it is offered. recordRequests installs
 * a callback that stores each request and either answers at once or keeps the Answer for later.
 * Results, stop and cancel are checked to answer fixed values without reaching the callback, and
 * the offer is checked to follow start, stop and reinitialize.
 */
#include "DiagnosisModule/service/RoutineWarnIdTriggerServiceAraImpl.h"

#include <ara/diag/testing/DiagnosticManager.h>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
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

    /// Takes every request; answers at once unless told to keep the answers.
    void recordRequests(bool keepAnswers = false) {
        // Replaces any callback set before. The lambda captures this, so it must not outlive the
        // fixture.
        routine.setRoutineWarnIdTriggerDataCallback(
            [this, keepAnswers](RoutineWarnIdTriggerData data, RoutineWarnIdTriggerService::Answer answer) {
                requests.push_back(data);
                if (keepAnswers) {
                    answers.push_back(std::move(answer));
                } else {
                    // Accepting at once makes the manager's start answer true.
                    answer(true);
                }
            });
    }

    ara::diag::testing::DiagnosticManager manager;
    RoutineWarnIdTriggerServiceAraImpl routine{"1", ara::diag::MethodCallProcessingMode::kEvent};
    std::vector<RoutineWarnIdTriggerData> requests;
    std::vector<RoutineWarnIdTriggerService::Answer> answers;
};

TEST_F(RoutineWarnIdTriggerServiceTest, StartHandsTheRequestOnAsItCameAndSucceeds) {
    recordRequests();
    // Arguments come as identifier then action, three times: 0xA05A and 1 become notificationId1
    // and action1, 0xFFFF and 1 the second pair, and 0xA05B and 2 the third.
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
    std::optional<bool> answered;
    // Without a callback, an update is refused at once through the answer it was given.
    routine.updateRoutineData({}, [&](bool accepted) { answered = accepted; });
    EXPECT_EQ(answered, std::optional<bool>(false));
}

TEST_F(RoutineWarnIdTriggerServiceTest, StartIsAnsweredWhenTheOwnerAnswersAsItAnswers) {
    recordRequests(true);
    // Start returns a future that stays unready until its own Answer is called.
    auto accepted = routine.Start({}, 0xA05A, 1, 0xFFFF, 0, 0xFFFF, 0);
    auto refused = routine.Start({}, 0xA05B, 1, 0xFFFF, 0, 0xFFFF, 0);
    EXPECT_FALSE(accepted.is_ready());
    EXPECT_FALSE(refused.is_ready());
    ASSERT_EQ(answers.size(), 2u);
    // The answers are called in reverse order. Each future follows only its own answer, and a
    // refusal makes get throw std::runtime_error.
    answers[1](false);
    answers[0](true);
    EXPECT_NO_THROW(accepted.get());
    EXPECT_THROW(refused.get(), std::runtime_error);
}

TEST_F(RoutineWarnIdTriggerServiceTest, ResultsStopAndCancelAnswerTheSameWhateverWasStarted) {
    // Results answer 0x20 before any start, after one, and after stop.
    EXPECT_EQ(manager.requestRoutineResults(), std::optional<std::uint8_t>(0x20));
    recordRequests();
    manager.startRoutine(1, 1, 2, 1, 3, 1);
    EXPECT_EQ(manager.requestRoutineResults(), std::optional<std::uint8_t>(0x20));
    EXPECT_EQ(manager.stopRoutine(), true);
    EXPECT_EQ(manager.requestRoutineResults(), std::optional<std::uint8_t>(0x20));
    EXPECT_EQ(manager.cancelRoutine(), true);
    // Stop and cancel never reached the callback, so only the one start was recorded.
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(RoutineWarnIdTriggerServiceTest, IsOfferedOnlyBetweenStartAndStop) {
    EXPECT_EQ(routine.getServiceId(), 0x0318);
    ASSERT_TRUE(routine.stop());
    // Once stopped, the routine is not offered and results have no answer; a second stop fails.
    EXPECT_EQ(manager.requestRoutineResults(), std::nullopt);
    EXPECT_FALSE(routine.stop());
    ASSERT_TRUE(routine.reinitialize());
    // Reinitialisation succeeds once after stop, and start then offers the routine again.
    EXPECT_FALSE(routine.reinitialize());
    ASSERT_TRUE(routine.start());
    EXPECT_EQ(manager.requestRoutineResults(), std::optional<std::uint8_t>(0x20));
}

}  // namespace
}  // namespace qev::diag
