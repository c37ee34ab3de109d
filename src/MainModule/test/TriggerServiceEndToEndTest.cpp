// The TriggerNotification service of the engine binary, seen from outside: offered while the
// engine runs, withdrawn when it ends, and quiet about the switch-offs of vehicle notifications.

#include "EngineWithSimulation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace qev::testing;

const std::string SERVICE_INSTANCE = "TriggerNotification/TriggerNotification_ProvidedSomeipServiceInstance";

class TriggerServiceEndToEnd : public EngineWithSimulation {
protected:
    TriggerServiceEndToEnd() : EngineWithSimulation({{"ARA_LOG_LEVEL", "debug"}}) {}

    /// The trigger module's lines of a level ("warn", "error", …).
    Lines triggerLines(const std::string& level) const {
        Lines found;
        for (const auto& line : engine->lines()) {
            if (contains(line, " QEV TRIG " + level + " ")) {
                found.push_back(line);
            }
        }
        return found;
    }
};

TEST_F(TriggerServiceEndToEnd, IsOfferedWhileTheEngineRunsAndNotWarnedAboutAVehicleSwitchOff) {
    EXPECT_TRUE(engine->waitForLine("ara::com: offered " + SERVICE_INSTANCE));
    const auto started = waitForText("MAIN", "Started TRIG ");
    EXPECT_TRUE(contains(started, " microseconds 1")) << started;

    ASSERT_EQ(0, qevSim(socket, {"offer", "EmergencyAssist"}).exitCode);
    ASSERT_EQ(0, qevSim(socket, {"push", "EmergencyAssist", "notifications", R"([{"type":1,"value":1}])"}).exitCode);
    waitForText("CORE", "Process Message(type=NOTIFICATION_VALIDATED");
    ASSERT_EQ(0, qevSim(socket, {"push", "EmergencyAssist", "notifications", R"([{"type":1,"value":0}])"}).exitCode);
    waitForText("CORE", "Process Message(type=NOTIFICATION_INVALIDATED");
    // The core's report reaches the trigger module, which finds no client of that notification.
    waitForText("TRIG", "processNotificationIsInvalid: The notificationId 0xa6ea belongs to no trigger");
    endInOrder();

    EXPECT_TRUE(engine->waitForLine("ara::com: withdrew " + SERVICE_INSTANCE));
    EXPECT_EQ(Lines{}, triggerLines("warn"));
    EXPECT_EQ(Lines{}, triggerLines("error"));
}

}  // namespace
