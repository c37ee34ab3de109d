// The TriggerNotification service of the engine binary, seen from outside: offered while the
// engine runs, withdrawn when it ends, quiet about the switch-offs of vehicle notifications, and
// used by applications through qev-sim: an element created, followed and deleted.

#include "EngineWithSimulation.h"

#include <map>
#include <memory>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

using namespace qev::testing;

const std::string SERVICE_INSTANCE = "TriggerNotification/TriggerNotification_ProvidedSomeipServiceInstance";

class TriggerServiceEndToEnd : public EngineWithSimulation {
protected:
    TriggerServiceEndToEnd() : EngineWithSimulation({{"ARA_LOG_LEVEL", "debug"}}) {}

    /// Calls a method of the service as the application; qev-sim's output.
    std::string trigger(const std::string& application, const std::string& method, const std::string& arguments) {
        const auto run = qevSim(socket, {"--as", application, "trigger", method, arguments});
        EXPECT_EQ(0, run.exitCode) << run.output;
        return run.output;
    }

    /// A qev-sim that follows a subscription until it is interrupted.
    std::unique_ptr<EngineProcess> follower(const Lines& subscription) const {
        Lines arguments{"--socket", socket, "--as", "Tavik", "trigger-subscribe"};
        arguments.insert(arguments.end(), subscription.begin(), subscription.end());
        return std::make_unique<EngineProcess>(QEV_SIM_BINARY, std::map<std::string, std::string>{}, arguments);
    }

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

TEST_F(TriggerServiceEndToEnd, AnApplicationCreatesFollowsAndDeletesItsNotification) {
    const std::string tavikOne = R"({"request":{"clientId":"Tavik","internalNotificationId":1}})";
    // Whoever follows the resource sees every element come and go.
    auto resource = follower({"Notifications"});
    ASSERT_TRUE(resource->waitForLine(R"({"answer":{"eventGroup":0,"status":0,"subscriptionKey":")"));

    const auto created = trigger("Tavik", "createNotificationsElement", tavikOne);
    const std::string head = R"({"answer":{"key":")";
    ASSERT_EQ(0u, created.find(head)) << created;
    const auto element = created.substr(head.size(), 36);
    ASSERT_EQ(head + element + R"(","status":0},"extParams":{}})" "\n", created);
    waitForText("CORE", "Process Message(type=NOTIFICATION_VALIDATED");
    EXPECT_TRUE(contains(waitForText("CORE", "Process Message(type=NOTIFICATION_VALIDATED"), "notificationId=0xa642"));
    ASSERT_TRUE(resource->waitForLine([&](const std::string& line) {
        return contains(line, R"("event":"NotificationsMulticast")") && contains(line, R"("id":")" + element + "\"") &&
               contains(line, R"("clientId":"Tavik","isConfirmed":false,"presentationState":0)");
    }));

    // One element's follower gets the application's first unicast event group.
    auto one = follower({"Notifications", element});
    ASSERT_TRUE(one->waitForLine(R"({"answer":{"eventGroup":1,"status":0,"subscriptionKey":")"));

    EXPECT_TRUE(contains(trigger("Tavik", "createNotificationsElement", tavikOne), R"({"answer":{"status":409})"));
    // Another application may neither raise Tavik's notifications nor delete Tavik's element.
    EXPECT_TRUE(contains(trigger("Route", "createNotificationsElement", tavikOne), R"({"answer":{"status":403})"));
    const auto keyArgument = R"({"key":")" + element + R"("})";
    EXPECT_TRUE(contains(trigger("Route", "deleteNotificationsElementByKey", keyArgument), R"({"answer":403,)"));

    // The deletion is answered once the core switched the notification off.
    EXPECT_TRUE(contains(trigger("Tavik", "deleteNotificationsElementByKey", keyArgument), R"({"answer":0,)"));
    EXPECT_TRUE(contains(waitForText("CORE", "Process Message(type=NOTIFICATION_INVALIDATED"), "notificationId=0xa642"));
    EXPECT_TRUE(resource->waitForLine(R"({"v":1,"event":"NotificationsMulticast","sample":{"status":1,"elements":[]}})"));
    EXPECT_TRUE(contains(trigger("Tavik", "getNotificationsElements", "{}"), R"({"answer":{"elements":[],"status":0})"));

    for (auto* process : {resource.get(), one.get()}) {
        process->sendSignal(SIGINT);
        EXPECT_EQ(0, process->waitForExit());
    }
    endInOrder();
    EXPECT_EQ(Lines{}, triggerLines("error"));
}

}  // namespace
