// The web interface of the engine binary as a display client and the local service registry see
// it: the service "Veldran" on [::1]:29700, asked with curl, and its entry at the registry. The
// test program runs in a network namespace of its own, which the engine inherits.

#include "EngineWithSimulation.h"

#include "ServiceLib/testing/FakeServiceRegistry.h"

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace qev::testing;

struct Answer {
    std::string body;
    /// "<status> <content type>"
    std::string status;
};

/// curl -g 'http://[::1]:29700/api/v1/<path>', a POST with a JSON body when one is given.
Answer get(const std::string& path, const std::string& postBody = "") {
    std::vector<std::string> arguments{"-s", "-g", "-w", "\n%{http_code} %{content_type}"};
    if (!postBody.empty()) {
        arguments.insert(arguments.end(), {"-X", "POST", "-H", "Content-Type: application/json", "-d", postBody});
    }
    arguments.push_back("http://[::1]:29700/api/v1/" + path);
    const auto run = runTool("/usr/bin/curl", arguments);
    const auto end = run.output.rfind('\n', run.output.size() - 2);
    if (end == std::string::npos) {
        return {"", run.output};
    }
    return {run.output.substr(0, end), run.output.substr(end + 1, run.output.size() - end - 2)};
}

/// The answer's "data" (an element or a list); empty for an answer without.
Poco::Dynamic::Var dataOf(const Answer& answer) {
    if (answer.status.rfind("200 ", 0) != 0) {
        return {};
    }
    return Poco::JSON::Parser().parse(answer.body).extract<Poco::JSON::Object::Ptr>()->get("data");
}

/// Asks the service again and again (each curl a process of its own) until the data of the
/// answer satisfies the predicate; the last data, empty when the deadline passed first.
Poco::Dynamic::Var waitForData(const std::string& path, const std::function<bool(const Poco::Dynamic::Var&)>& wanted,
                               std::chrono::seconds deadline = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    do {
        const auto data = dataOf(get(path));
        if (wanted(data)) {
            return data;
        }
    } while (std::chrono::steady_clock::now() < end);
    ADD_FAILURE() << "no wanted answer of " << path << ": " << get(path).body;
    return {};
}

Poco::JSON::Object::Ptr objectOf(const Poco::Dynamic::Var& data) {
    return data.isEmpty() ? nullptr : data.extract<Poco::JSON::Object::Ptr>();
}

/// A member of an element as text; empty when absent.
std::string text(const Poco::JSON::Object::Ptr& object, const std::string& name) {
    return object && object->has(name) && !object->get(name).isEmpty() ? object->get(name).convert<std::string>() : "";
}

/// The uuid the reference member of an element refers to; empty when it has none.
std::string referenceOf(const Poco::JSON::Object::Ptr& object, const std::string& name) {
    return object && object->has(name) ? text(object->getObject(name), "id") : "";
}

std::string schemaText() {
    std::ifstream file(VELDRAN_SPEC_FILE, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class WebInterfaceEndToEnd : public EngineWithSimulation {};

TEST_F(WebInterfaceEndToEnd, AnswersTheFiveResourcesWithTheConfiguredChannelTypes) {
    for (const std::string resource :
         {"channels", "channeltypes", "notifications", "parameters", "vehicleStatusNotifications"}) {
        const auto answer = get("Veldran/" + resource);
        ASSERT_EQ("200 application/json", answer.status.substr(0, 20)) << resource << " " << answer.body;
        const auto object = Poco::JSON::Parser().parse(answer.body).extract<Poco::JSON::Object::Ptr>();
        EXPECT_EQ("ok", object->getValue<std::string>("status")) << resource;
        EXPECT_TRUE(object->getArray("data")) << resource;
    }
    const auto data = Poco::JSON::Parser()
                          .parse(get("Veldran/channeltypes").body)
                          .extract<Poco::JSON::Object::Ptr>()
                          ->getArray("data");
    std::vector<std::string> names;
    for (std::size_t i = 0; i < data->size(); ++i) {
        const auto channelType = data->getObject(i);
        names.push_back(channelType->getValue<std::string>("name"));
        EXPECT_EQ("/Veldran/channeltypes/" + channelType->getValue<std::string>("id"),
                  channelType->getValue<std::string>("uri"));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"Audio", "HUD", "PrimaryDisplay", "SecondaryDisplay"}), names);
    endInOrder();
}

TEST_F(WebInterfaceEndToEnd, AnswersTheSchemaTextsByteForByte) {
    const auto service = get("Veldran/spec");
    EXPECT_EQ("200 application/json; charset=utf-8", service.status);
    EXPECT_EQ(schemaText(), service.body);
    for (const std::string resource :
         {"channels", "channeltypes", "notifications", "parameters", "vehicleStatusNotifications"}) {
        const auto answer = get("Veldran/" + resource + "/spec");
        EXPECT_EQ("200 application/json; charset=utf-8", answer.status) << resource;
        EXPECT_NE(std::string::npos, service.body.find("\"" + resource + "\":" + answer.body)) << resource;
    }
    endInOrder();
}

// The road of one notification to a display: a client's channel, the vehicle's data switching
// 0xA05A on, its presentation and show times, the user's confirmation, and the switch-off.
TEST_F(WebInterfaceEndToEnd, DisplayChannelShowsTheSwitchedOnNotificationUntilItIsConfirmedAndTheSwitchOffRemovesIt) {
    // Every vehicle service present: no missing-service notification competes for the display.
    ASSERT_EQ(0, qevSim(socket, {"offer", "--all"}).exitCode);
    const auto channelTypes = dataOf(get("Veldran/channeltypes")).extract<Poco::JSON::Array::Ptr>();
    std::string primaryDisplay;
    for (std::size_t i = 0; i < channelTypes->size(); ++i) {
        if (text(channelTypes->getObject(i), "name") == "PrimaryDisplay") {
            primaryDisplay = text(channelTypes->getObject(i), "uri");
        }
    }
    ASSERT_FALSE(primaryDisplay.empty());

    const auto created =
        get("Veldran/channels", R"({"channeltype":")" + primaryDisplay + R"(","name":"cluster","active":true})");
    ASSERT_EQ("201", created.status.substr(0, 3)) << created.body;
    waitForText("CORE", "Created channel: cluster");
    const auto channels = dataOf(get("Veldran/channels")).extract<Poco::JSON::Array::Ptr>();
    ASSERT_EQ(1u, channels->size());
    const auto channel = "Veldran/channels/" + text(channels->getObject(0), "id");

    // EmergencyAssist type 1 value 12 switches 0xA05A on; the module starts its presentation.
    ASSERT_EQ(0, qevSim(socket, {"push", "EmergencyAssist", "notifications", R"([{"type":1,"value":12}])"}).exitCode);
    waitForText("ZUNO", "Active notification will try to be started = A05A");
    waitForText("CORE", "Process Message(type=PRESENTATION_OF_ACTIVE_NOTIFICATION_STARTED");
    const auto listed = waitForData("Veldran/notifications", [](const Poco::Dynamic::Var& data) {
        return !data.isEmpty() && data.extract<Poco::JSON::Array::Ptr>()->size() == 1;
    });
    ASSERT_FALSE(listed.isEmpty());
    const auto shown = listed.extract<Poco::JSON::Array::Ptr>()->getObject(0);
    // Its catalogue values.
    EXPECT_EQ("41050", text(shown, "notificationId"));
    EXPECT_EQ("5", text(shown, "priority"));
    EXPECT_EQ("ConfirmationOptional", text(shown, "userConfirmationRequired"));
    EXPECT_EQ("false", text(shown, "confirmedByUser"));
    EXPECT_EQ("0", text(shown, "showAt"));
    const auto notification = "Veldran/notifications/" + text(shown, "id");
    EXPECT_EQ(text(shown, "id"), referenceOf(objectOf(dataOf(get(channel))), "activeNotification"));

    // The show times run: its minimal show time (1 s) ends, and the user confirms it.
    waitForText("CORE", "Process Message(type=NOTIFICATION_MINIMAL_SHOWTIME_REACHED");
    waitForData(notification, [](const Poco::Dynamic::Var& data) {
        return text(objectOf(data), "presentationState") != "presentation_started";
    });
    const auto confirmed = get(notification, R"({"confirmedByUser":true})");
    EXPECT_EQ("200", confirmed.status.substr(0, 3)) << confirmed.body;
    const auto finished = objectOf(waitForData(notification, [](const Poco::Dynamic::Var& data) {
        return text(objectOf(data), "presentationState") == "presentation_finished";
    }));
    EXPECT_EQ("true", text(finished, "confirmedByUser"));
    waitForData(channel, [](const Poco::Dynamic::Var& data) {
        return referenceOf(objectOf(data), "activeNotification").empty();
    });

    // The opposite sample switches it off: it leaves the service.
    ASSERT_EQ(0, qevSim(socket, {"push", "EmergencyAssist", "notifications", R"([{"type":1,"value":0}])"}).exitCode);
    waitForText("CORE", "Process Message(type=NOTIFICATION_INVALIDATED");
    waitForData("Veldran/notifications", [](const Poco::Dynamic::Var& data) {
        return !data.isEmpty() && data.extract<Poco::JSON::Array::Ptr>()->size() == 0;
    });
    endInOrder();
}

TEST(WebInterfaceStart, PortTakenByAnotherSocketEndsTheEngineWithExitCode1) {
    Poco::Net::ServerSocket taken(Poco::Net::SocketAddress("[::1]:29700"));
    EngineProcess engine(QEV_BINARY);
    EXPECT_EQ(1, engine.waitForExit());
    const auto texts = engine.texts("ZUNO");
    EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), "Starting Zuno server failed!"));
}

class RegisteredWebInterface : public ::testing::Test {
protected:
    RegisteredWebInterface() { registry.start(); }

    /// The ids of the registry's entries of the service.
    std::vector<std::string> veldranEntries() const {
        std::vector<std::string> ids;
        for (const auto& [id, json] : registry.entries()) {
            if (json.find("\"name\":\"Veldran\"") != std::string::npos) {
                ids.push_back(id);
            }
        }
        return ids;
    }

    Zuno::Service::testing::FakeServiceRegistry registry;
};

TEST_F(RegisteredWebInterface, IsRegisteredAgainWhenTheRegistryForgetsItAndRemovedAtTheEnd) {
    EngineProcess engine(QEV_BINARY);
    ASSERT_TRUE(engine.waitForLine("Time needed to start: "));
    auto ids = veldranEntries();
    ASSERT_EQ(1u, ids.size());
    // The service's own id is the registry's.
    EXPECT_NE(std::string::npos, get("").body.find("\"id\":\"" + ids.front() + "\""));

    ASSERT_TRUE(registry.dropEntry(ids.front()));
    ASSERT_TRUE(engine.waitForLine("Service with UUID " + ids.front() +
                                   " not registered at service registry anymore. Registering services."));
    ASSERT_TRUE(engine.waitForLine("Registered services."));
    ids = veldranEntries();
    ASSERT_EQ(1u, ids.size());

    engine.sendSignal(SIGTERM);
    EXPECT_EQ(0, engine.waitForExit());
    EXPECT_TRUE(veldranEntries().empty());
}

}  // namespace
