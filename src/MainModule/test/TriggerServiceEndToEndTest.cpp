// The TriggerNotification service of the engine binary, seen from outside: offered while the
// engine runs, withdrawn when it ends, quiet about the switch-offs of vehicle notifications, and
// used by applications through qev-sim: an element created, followed and deleted, and the
// parameters of its notifications as a display client reads them from the web interface (curl
// and a WebSocket subscriber, in the test program's network namespace).

#include "EngineWithSimulation.h"
#include "WebInterfaceClient.h"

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
    EXPECT_TRUE(engine->waitForLine(" QEV COM info offered " + SERVICE_INSTANCE));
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

    EXPECT_TRUE(engine->waitForLine(" QEV COM info withdrew " + SERVICE_INSTANCE));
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

/// The element of a resource's list with the id; null when the list has none.
Poco::JSON::Object::Ptr withId(const std::string& resource, const std::string& id) {
    const auto data = dataOf(get("Veldran/" + resource));
    if (data.isEmpty()) {
        return nullptr;
    }
    const auto list = data.extract<Poco::JSON::Array::Ptr>();
    for (std::size_t i = 0; i < list->size(); ++i) {
        if (text(list->getObject(i), "id") == id) {
            return list->getObject(i);
        }
    }
    return nullptr;
}

/// The ids of the parameters a notification of the web interface shows, joined by ","; a
/// parameter that is gone shows as "null".
std::string shownParameters(unsigned notificationId) {
    const auto data = dataOf(get("Veldran/notifications"));
    const auto list = data.isEmpty() ? nullptr : data.extract<Poco::JSON::Array::Ptr>();
    for (std::size_t i = 0; list && i < list->size(); ++i) {
        const auto notification = list->getObject(i);
        if (text(notification, "notificationId") != std::to_string(notificationId)) {
            continue;
        }
        std::string ids;
        const auto parameters = notification->getArray("parameter");
        for (std::size_t j = 0; parameters && j < parameters->size(); ++j) {
            const auto parameter = parameters->getObject(j);
            ids += (j == 0 ? "" : ",") + (parameter ? text(parameter, "id") : std::string("null"));
        }
        return ids;
    }
    return "<not listed>";
}

// An application's parameter element as the web interface shows it: a member the application
// undefines leaves it, and two notifications that use the element both show it for as long as
// either is listed.
TEST_F(TriggerServiceEndToEnd, TheWebInterfaceShowsTheApplicationsParametersAsTheyAre) {
    EngineProcess subscriber("/usr/bin/python3", {},
                             {WEBSOCKET_SUBSCRIBER, "/api/v1/Veldran/notifications", "/api/v1/Veldran/parameters"});
    ASSERT_TRUE(subscriber.waitForLine(R"({"data":[],"event":"/api/v1/Veldran/parameters")"));
    const auto heard = [&subscriber](std::size_t from, const std::vector<std::string>& parts,
                                     const std::string& without = "") {
        return subscriber.waitForLines(
            [&](const std::string& line) {
                return std::all_of(parts.begin(), parts.end(), [&](const std::string& part) { return contains(line, part); }) &&
                       (without.empty() || !contains(line, without));
            },
            1, std::chrono::seconds(30), from);
    };

    const std::string head = R"({"answer":{"key":")";
    const auto created = trigger(
        "Tavik", "createParametersElement",
        R"({"request":{"name":"distance","position":1,"distanceValue":250,"distanceUnit":2,"textValue":"exit"}})");
    ASSERT_EQ(0u, created.find(head)) << created;
    const auto parameter = created.substr(head.size(), 36);
    const auto reference = R"([{"serviceId":24665,"instanceId":1,"resourceId":1,"key":")" + parameter + R"("}])";
    const auto raise = [&](int internalId, bool withParameter) {
        auto from = subscriber.lineCount();
        const auto answer = trigger("Tavik", "createNotificationsElement",
                                    R"({"request":{"clientId":"Tavik","internalNotificationId":)" +
                                        std::to_string(internalId) +
                                        (withParameter ? R"(,"parameter":)" + reference : std::string()) + "}}");
        EXPECT_EQ(0u, answer.find(head)) << answer;
        return std::make_pair(answer.substr(head.size(), 36), from);
    };
    auto [first, from] = raise(1, true);
    ASSERT_TRUE(heard(from, {R"("event":"/api/v1/Veldran/notifications")", R"("notificationId":42562)"}));
    EXPECT_EQ("m", text(withId("parameters", parameter), "distanceUnit"));
    EXPECT_EQ(parameter, shownParameters(0xA642));

    // Undefined by the application: the unit and the text leave the web interface's element.
    from = subscriber.lineCount();
    EXPECT_TRUE(contains(trigger("Tavik", "undefineParametersElement",
                                 R"({"key":")" + parameter + R"(","request":{"distanceUnit":true,"textValue":true}})"),
                         R"({"answer":0,)"));
    ASSERT_TRUE(heard(from, {R"("id":")" + parameter + "\"", R"("distanceValue":250)"}, "distanceUnit"));
    const auto undefined = withId("parameters", parameter);
    ASSERT_TRUE(undefined);
    EXPECT_FALSE(undefined->has("distanceUnit"));
    EXPECT_FALSE(undefined->has("textValue"));
    EXPECT_EQ("250", text(undefined, "distanceValue"));

    // A second notification uses the same element: both show it.
    const auto [second, secondFrom] = raise(2, true);
    ASSERT_TRUE(heard(secondFrom, {R"("event":"/api/v1/Veldran/notifications")", R"("notificationId":42563)"}));
    EXPECT_EQ(parameter, shownParameters(0xA642));
    EXPECT_EQ(parameter, shownParameters(0xA643));

    // The first one goes: the element stays with the second. (A third notification, without
    // parameters, comes after everything the deletion changed in the web interface.)
    EXPECT_TRUE(contains(trigger("Tavik", "deleteNotificationsElementByKey", R"({"key":")" + first + R"("})"),
                         R"({"answer":0,)"));
    const auto thirdFrom = raise(3, false).second;
    ASSERT_TRUE(heard(thirdFrom, {R"("event":"/api/v1/Veldran/notifications")", R"("notificationId":42566)"},
                      R"("notificationId":42562)"));
    EXPECT_EQ("<not listed>", shownParameters(0xA642));
    EXPECT_EQ(parameter, shownParameters(0xA643));
    EXPECT_TRUE(withId("parameters", parameter));

    // With the last notification that uses it, it leaves.
    from = subscriber.lineCount();
    EXPECT_TRUE(contains(trigger("Tavik", "deleteNotificationsElementByKey", R"({"key":")" + second + R"("})"),
                         R"({"answer":0,)"));
    ASSERT_TRUE(heard(from, {R"({"data":[],"event":"/api/v1/Veldran/parameters")"}))
        << ::testing::PrintToString(subscriber.lines()) << ::testing::PrintToString(engine->texts("ZUNO"));
    EXPECT_FALSE(withId("parameters", parameter));
    subscriber.sendSignal(SIGTERM);
    EXPECT_EQ(0, subscriber.waitForExit());
    endInOrder();
    EXPECT_EQ(Lines{}, triggerLines("error"));
}

}  // namespace
