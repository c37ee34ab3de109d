// The web interface of the engine binary as a display client and the local service registry see
// it: the service "Veldran" on [::1]:29700, asked with curl, and its entry at the registry. The
// test program runs in a network namespace of its own, which the engine inherits.

#include "EngineWithSimulation.h"
#include "WebInterfaceClient.h"

#include "ServiceLib/testing/FakeServiceRegistry.h"

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace qev::testing;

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

// A display page served from another origin reads the Location of the channel it created: the
// browser takes the exposed fields from the answer itself, not from the preflight.
TEST_F(WebInterfaceEndToEnd, APageOfAnotherOriginMayReadTheLocationOfWhatItCreated) {
    const std::string expose = "Access-Control-Expose-Headers";
    EXPECT_EQ("200 Location", fieldForAnotherOrigin("Veldran/channels", expose, "OPTIONS"));
    EXPECT_EQ("200 Location", fieldForAnotherOrigin("Veldran/channels", expose));
    const auto body = R"({"channeltype":")" + channelTypeUri("PrimaryDisplay") + R"(","name":"page","active":true})";
    EXPECT_EQ("201 Location", fieldForAnotherOrigin("Veldran/channels", expose, "POST", body));
    const auto channels = dataOf(get("Veldran/channels")).extract<Poco::JSON::Array::Ptr>();
    ASSERT_EQ(1u, channels->size());
    EXPECT_EQ("200 *", fieldForAnotherOrigin("Veldran/channels/" + text(channels->getObject(0), "id"),
                                             "Access-Control-Allow-Origin"));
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
// 0xA05A on, its presentation and show times, the user's confirmation, and the switch-off; a
// display client's WebSocket subscriber is told of each change, curl reads and writes.
TEST_F(WebInterfaceEndToEnd, DisplayChannelShowsTheSwitchedOnNotificationUntilItIsConfirmedAndTheSwitchOffRemovesIt) {
    // Every vehicle service present: no missing-service notification competes for the display.
    ASSERT_EQ(0, qevSim(socket, {"offer", "--all"}).exitCode);
    const auto primaryDisplay = channelTypeUri("PrimaryDisplay");
    ASSERT_FALSE(primaryDisplay.empty());

    const auto created = createChannel(primaryDisplay, "cluster");
    ASSERT_EQ("201", created.status.substr(0, 3)) << created.body;
    waitForText("CORE", "Created channel: cluster");
    const auto channels = dataOf(get("Veldran/channels")).extract<Poco::JSON::Array::Ptr>();
    ASSERT_EQ(1u, channels->size());
    const auto channelUuid = text(channels->getObject(0), "id");
    const auto channel = "Veldran/channels/" + channelUuid;

    // A display client subscribes to the notifications (and their elements) and its channel.
    EngineProcess subscriber("/usr/bin/python3", {},
                             {WEBSOCKET_SUBSCRIBER, "/api/v1/Veldran/notifications", "/api/v1/" + channel});
    ASSERT_TRUE(subscriber.waitForLine(R"({"event":"/api/v1/Veldran/notifications","status":"ok","type":"subscribe"})"));
    ASSERT_TRUE(subscriber.waitForLine(R"({"data":[],"event":"/api/v1/Veldran/notifications")"));
    ASSERT_TRUE(subscriber.waitForLine(R"("event":"/api/v1/)" + channel + R"(","timestamp")"));
    const auto heard = [&subscriber](std::size_t from, const std::vector<std::string>& parts) {
        return subscriber.waitForLines(
            [&parts](const std::string& line) {
                return std::all_of(parts.begin(), parts.end(),
                                   [&line](const std::string& part) { return contains(line, part); });
            },
            1, std::chrono::seconds(30), from);
    };

    // EmergencyAssist type 1 value 12 switches 0xA05A on; the module starts its presentation.
    auto from = subscriber.lineCount();
    ASSERT_EQ(0, qevSim(socket, {"push", "EmergencyAssist", "notifications", R"([{"type":1,"value":12}])"}).exitCode);
    ASSERT_TRUE(heard(from, {R"("notificationId":41050)", R"("presentationState":"presentation_started")"}));
    ASSERT_TRUE(heard(from, {R"("event":"/api/v1/)" + channel, R"("activeNotification":{)"}));
    waitForText("CORE", "Process Message(type=PRESENTATION_OF_ACTIVE_NOTIFICATION_STARTED");
    const auto listed = dataOf(get("Veldran/notifications")).extract<Poco::JSON::Array::Ptr>();
    ASSERT_EQ(1u, listed->size());
    const auto shown = listed->getObject(0);
    // Its catalogue values.
    EXPECT_EQ("41050", text(shown, "notificationId"));
    EXPECT_EQ("5", text(shown, "priority"));
    EXPECT_EQ("ConfirmationOptional", text(shown, "userConfirmationRequired"));
    EXPECT_EQ("false", text(shown, "confirmedByUser"));
    EXPECT_EQ("0", text(shown, "showAt"));
    const auto notification = "Veldran/notifications/" + text(shown, "id");
    EXPECT_EQ(text(shown, "id"), referenceOf(objectOf(dataOf(get(channel))), "activeNotification"));

    // The show times run: after its minimal show time (1 s) the user confirms it.
    ASSERT_TRUE(heard(from, {R"("presentationState":"reached_minimal_presentation_duration")"}));
    from = subscriber.lineCount();
    const auto confirmed = get(notification, R"({"confirmedByUser":true})");
    EXPECT_EQ("200", confirmed.status.substr(0, 3)) << confirmed.body;
    ASSERT_TRUE(heard(from, {R"("confirmedByUser":true)", R"("presentationState":"presentation_finished")"}));
    ASSERT_TRUE(subscriber.waitForLines(
        [&channel](const std::string& line) {
            return contains(line, R"("event":"/api/v1/)" + channel) && !contains(line, "activeNotification");
        },
        1, std::chrono::seconds(30), from));
    EXPECT_EQ("presentation_finished", text(objectOf(dataOf(get(notification))), "presentationState"));
    EXPECT_EQ("", referenceOf(objectOf(dataOf(get(channel))), "activeNotification"));

    // The opposite sample switches it off: it leaves the service.
    from = subscriber.lineCount();
    ASSERT_EQ(0, qevSim(socket, {"push", "EmergencyAssist", "notifications", R"([{"type":1,"value":0}])"}).exitCode);
    ASSERT_TRUE(heard(from, {R"({"data":[],"event":"/api/v1/Veldran/notifications")"}));
    EXPECT_EQ(0u, dataOf(get("Veldran/notifications")).extract<Poco::JSON::Array::Ptr>()->size());
    subscriber.sendSignal(SIGTERM);
    EXPECT_EQ(0, subscriber.waitForExit());
    endInOrder();
}

/// A JSON value read by Poco's parser as text: its objects keep their members in name order, so
/// two values compare equal exactly when they are equal.
std::string canonical(const Poco::Dynamic::Var& value) {
    std::ostringstream text;
    Poco::JSON::Stringifier::condense(value, text);
    return text.str();
}

/// Event (subscribed URL path) -> "data" as canonical text; for a collection its element ids in
/// order, since a collection's subscription tells of elements that come, go or move, and their
/// members follow through the element subscriptions that "autosubscribe" adds.
using Snapshot = std::map<std::string, std::string>;

std::string idsOf(const Poco::Dynamic::Var& list) {
    std::string ids;
    const auto elements = list.extract<Poco::JSON::Array::Ptr>();
    for (std::size_t i = 0; i < elements->size(); ++i) {
        ids += text(elements->getObject(i), "id") + " ";
    }
    return ids;
}

bool isCollection(const std::string& event) { return event.rfind("/api/v1/", 0) == 0; }

/// What a GET answers for the two collections and each of their elements, under the events a
/// display client subscribed with "autosubscribe" gets them.
Snapshot whatGetAnswers() {
    Snapshot snapshot;
    for (const std::string resource : {"notifications", "channels"}) {
        const auto list = dataOf(get("Veldran/" + resource));
        if (list.isEmpty()) {
            return {};
        }
        snapshot["/api/v1/Veldran/" + resource] = idsOf(list);
        const auto elements = list.extract<Poco::JSON::Array::Ptr>();
        for (std::size_t i = 0; i < elements->size(); ++i) {
            const auto uri = text(elements->getObject(i), "uri");  // "/Veldran/<resource>/<id>"
            snapshot[uri] = canonical(dataOf(get(uri.substr(1))));
        }
    }
    return snapshot;
}

/// The last "data" a subscriber process got for each event, read from its printed messages as
/// they come.
class SubscriberRecord {
public:
    explicit SubscriberRecord(const EngineProcess& subscriber) : subscriber_(subscriber) {}

    const Snapshot& last() {
        const auto lines = subscriber_.lines();
        for (; read_ < lines.size(); ++read_) {
            if (lines[read_].rfind("received ", 0) != 0) {
                continue;
            }
            const auto message =
                Poco::JSON::Parser().parse(lines[read_].substr(9)).extract<Poco::JSON::Object::Ptr>();
            if (message->optValue<std::string>("type", "") == "data") {
                const auto event = message->getValue<std::string>("event");
                last_[event] = isCollection(event) ? idsOf(message->get("data")) : canonical(message->get("data"));
            }
        }
        return last_;
    }

private:
    const EngineProcess& subscriber_;
    std::size_t read_ = 0;
    Snapshot last_;
};

/// The pace of a test that polls what GET answers: the subscriber's next message, or a tenth of
/// a second.
void awaitTheNextMessageOrATenthOfASecond(EngineProcess& subscriber) {
    subscriber.waitForLines([](const std::string&) { return true; }, subscriber.lineCount() + 1,
                            std::chrono::milliseconds(100));
}

/// Waits until what the subscriber got last equals what two GETs in a row answered; fails when
/// the GETs have answered the same for `stale` while the subscriber differs (the state it
/// missed does not come any more), or after 30 s.
void expectSubscriberEndsOnWhatGetAnswers(EngineProcess& subscriber, SubscriberRecord& record, const std::string& run,
                                          std::chrono::milliseconds stale = std::chrono::seconds(2)) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    Snapshot previous;
    auto stableSince = std::chrono::steady_clock::now();
    for (;;) {
        const Snapshot& got = record.last();
        const Snapshot expected = whatGetAnswers();
        const auto now = std::chrono::steady_clock::now();
        if (expected != previous) {
            previous = expected;
            stableSince = now;
        } else if (!expected.empty() && std::all_of(expected.begin(), expected.end(), [&got](const auto& entry) {
                       const auto found = got.find(entry.first);
                       return found != got.end() && found->second == entry.second;
                   })) {
            return;  // the subscriber has what two GETs in a row answered
        }
        if (now - stableSince > stale || now > deadline) {
            for (const auto& entry : expected) {
                const auto found = got.find(entry.first);
                EXPECT_EQ(entry.second, found == got.end() ? "(nothing)" : found->second)
                    << run << ": the subscriber's last " << entry.first << " is not what GET answers";
            }
            EXPECT_FALSE(expected.empty()) << run << ": GET answered nothing";
            return;
        }
        awaitTheNextMessageOrATenthOfASecond(subscriber);
    }
}

/// Fails for every message about an event that came after the acknowledgement of that event's
/// "unsubscribe": a client was told the subscription had ended.
void expectNothingAfterAnUnsubscribe(const EngineProcess& subscriber) {
    std::set<std::string> ended;
    for (const auto& line : subscriber.lines()) {
        if (line.rfind("received ", 0) != 0) {
            continue;
        }
        const auto message = Poco::JSON::Parser().parse(line.substr(9)).extract<Poco::JSON::Object::Ptr>();
        const auto event = message->optValue<std::string>("event", "");
        EXPECT_EQ(0u, ended.count(event)) << "after its unsubscribe: " << line;
        if (message->optValue<std::string>("type", "") == "unsubscribe") {
            ended.insert(event);
        }
    }
    EXPECT_FALSE(ended.empty()) << "no element subscription ended";
}

// A display client follows the notifications and the channels (with "autosubscribe") while a
// notification goes through quick changes: it is shown, displaced by a notification of higher
// priority, confirmed, the displacing one goes, and it is switched off. After each burst the
// client's last message for every notification and channel is what a GET answers.
TEST_F(WebInterfaceEndToEnd, SubscribersEndOnWhatAGetAnswersAfterQuickChangesOfANotification) {
    const int RUNS = 20;
    ASSERT_EQ(0, qevSim(socket, {"offer", "--all"}).exitCode);
    const auto created = createChannel(channelTypeUri("PrimaryDisplay"), "cluster");
    ASSERT_EQ("201", created.status.substr(0, 3)) << created.body;
    EngineProcess subscriber("/usr/bin/python3", {},
                             {WEBSOCKET_SUBSCRIBER, "/api/v1/Veldran/notifications", "/api/v1/Veldran/channels"});
    ASSERT_TRUE(subscriber.waitForLine(R"({"event":"/api/v1/Veldran/channels","status":"ok","type":"subscribe"})"));
    SubscriberRecord record(subscriber);
    const auto push = [this](const std::string& service, int value) {
        ASSERT_EQ(0, qevSim(socket, {"push", service, "notifications",
                                     R"([{"type":1,"value":)" + std::to_string(value) + "}]"})
                         .exitCode);
    };

    for (int run = 0; run < RUNS; ++run) {
        const std::string name = "run " + std::to_string(run);
        auto from = subscriber.lineCount();
        push("EmergencyAssist", 12);  // 0xA05A on
        ASSERT_TRUE(subscriber.waitForLines(
            [](const std::string& line) {
                return contains(line, R"("notificationId":41050)") && contains(line, "presentation_started");
            },
            1, std::chrono::seconds(30), from))
            << name;
        if (run % 4 == 0) {
            // Now and then the minimal show time passes first, so that the confirmation is taken.
            ASSERT_TRUE(subscriber.waitForLines(
                [](const std::string& line) { return contains(line, "reached_minimal_presentation_duration"); }, 1,
                std::chrono::seconds(30), from))
                << name;
        }
        const auto listed = dataOf(get("Veldran/notifications")).extract<Poco::JSON::Array::Ptr>();
        std::string notification;
        for (std::size_t i = 0; i < listed->size(); ++i) {
            if (text(listed->getObject(i), "notificationId") == "41050") {
                notification = "Veldran/notifications/" + text(listed->getObject(i), "id");
            }
        }
        ASSERT_FALSE(notification.empty()) << name;
        {
            // At the same moment: 0xA071, of higher priority, comes and displaces it, and the
            // user confirms it; then 0xA071 goes.
            EngineProcess displacing(QEV_SIM_BINARY, {},
                                     {"--socket", socket, "push", "TravelAssist", "notifications",
                                      R"([{"type":1,"value":5}])"});
            EngineProcess confirming("/usr/bin/curl", {},
                                     {"-s", "-g", "-o", "/dev/null", "-X", "POST", "-H", "Content-Type: application/json",
                                      "-d", R"({"confirmedByUser":true})", "http://[::1]:29700/api/v1/" + notification});
            ASSERT_EQ(0, displacing.waitForExit()) << name;
            ASSERT_EQ(0, confirming.waitForExit()) << name;
        }
        push("TravelAssist", 0);
        expectSubscriberEndsOnWhatGetAnswers(subscriber, record, name);
        push("EmergencyAssist", 0);
        // Switched off, it goes once its minimal show time has passed.
        const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (dataOf(get("Veldran/notifications")).extract<Poco::JSON::Array::Ptr>()->size() != 0) {
            ASSERT_LT(std::chrono::steady_clock::now(), gone) << name << ": the switched-off notification stays";
            awaitTheNextMessageOrATenthOfASecond(subscriber);
        }
        expectSubscriberEndsOnWhatGetAnswers(subscriber, record, name + " after the switch-off");
        if (HasFailure()) {
            break;
        }
    }
    // Each switched-off notification's element subscription ended with its "unsubscribe" alone.
    expectNothingAfterAnUnsubscribe(subscriber);
    subscriber.sendSignal(SIGTERM);
    EXPECT_EQ(0, subscriber.waitForExit());
    endInOrder();
}

// A display client follows the channels while its channel, made inactive as it shows a
// notification (another channel of its type stays active, as a client may only then), keeps
// showing it; the notification is switched off and leaves the service. Within 2 s of that the
// client's last message about the channel is what a GET of it answers, which shows no
// notification: a display does not keep showing a notification that has ended.
TEST_F(WebInterfaceEndToEnd, AnInactiveChannelsSubscriberIsToldThatItsNotificationHasGone) {
    ASSERT_EQ(0, qevSim(socket, {"offer", "--all"}).exitCode);
    for (const std::string name : {"cluster", "head unit"}) {
        const auto created = createChannel(channelTypeUri("PrimaryDisplay"), name);
        ASSERT_EQ("201", created.status.substr(0, 3)) << created.body;
        waitForText("CORE", "Created channel: " + name);
    }
    std::string channel;  // "/Veldran/channels/<id>" of "cluster"
    const auto channels = dataOf(get("Veldran/channels")).extract<Poco::JSON::Array::Ptr>();
    for (std::size_t i = 0; i < channels->size(); ++i) {
        if (text(channels->getObject(i), "name") == "cluster") {
            channel = text(channels->getObject(i), "uri");
        }
    }
    ASSERT_FALSE(channel.empty());
    EngineProcess subscriber("/usr/bin/python3", {}, {WEBSOCKET_SUBSCRIBER, "/api/v1/Veldran/channels"});
    ASSERT_TRUE(subscriber.waitForLine(R"({"event":")" + channel + R"(","status":"ok","type":"subscribe"})"));
    SubscriberRecord record(subscriber);
    const auto heard = [&subscriber, &channel](std::size_t from, const std::string& part) {
        return subscriber.waitForLines(
            [&](const std::string& line) {
                return contains(line, R"("event":")" + channel + R"(")") && contains(line, part);
            },
            1, std::chrono::seconds(30), from);
    };

    auto from = subscriber.lineCount();
    ASSERT_EQ(0, qevSim(socket, {"push", "EmergencyAssist", "notifications", R"([{"type":1,"value":12}])"}).exitCode);
    ASSERT_TRUE(heard(from, R"("activeNotification":{)"));
    from = subscriber.lineCount();
    const auto inactive = get(channel.substr(1), R"({"active":false})");
    ASSERT_EQ("200", inactive.status.substr(0, 3)) << inactive.body;
    ASSERT_TRUE(heard(from, R"("active":false)"));
    EXPECT_NE("", referenceOf(objectOf(dataOf(get(channel.substr(1)))), "activeNotification"));

    ASSERT_EQ(0, qevSim(socket, {"push", "EmergencyAssist", "notifications", R"([{"type":1,"value":0}])"}).exitCode);
    const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (dataOf(get("Veldran/notifications")).extract<Poco::JSON::Array::Ptr>()->size() != 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), gone) << "the switched-off notification stays";
        awaitTheNextMessageOrATenthOfASecond(subscriber);
    }
    const auto deleted = std::chrono::steady_clock::now();
    for (;;) {
        const auto answered = canonical(dataOf(get(channel.substr(1))));
        const Snapshot& got = record.last();
        const auto last = got.find(channel);
        if (last != got.end() && last->second == answered) {
            break;
        }
        if (std::chrono::steady_clock::now() - deleted > std::chrono::seconds(2)) {
            ADD_FAILURE() << "the subscriber's last " << channel << " is "
                          << (last == got.end() ? "(nothing)" : last->second) << ", a GET answers " << answered;
            break;
        }
        awaitTheNextMessageOrATenthOfASecond(subscriber);
    }
    EXPECT_EQ("", referenceOf(objectOf(dataOf(get(channel.substr(1)))), "activeNotification"));
    subscriber.sendSignal(SIGTERM);
    EXPECT_EQ(0, subscriber.waitForExit());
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
