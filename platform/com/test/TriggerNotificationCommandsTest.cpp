// The simulation commands of the TriggerNotification service: a method called by name with its
// arguments in JSON and its caller, its answer (also a late one) as the reply, the events of the
// service as lines of the connection, and every faulty command refused before anything is
// called.

#include <ara/com/internal/LocalBus.h>
#include <ara/com/simulation/SimulationProtocol.h>
#include <ara/com/testing/FakeVehicleBus.h>
#include <ara/com/testing/RecordingSink.h>
#include <ara/com/testing/RecordingTriggerNotificationSkeleton.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace dt = kpx::services::triggernotification::datatypes;
using ara::com::simulation::SimulationProtocol;
using ara::com::testing::FakeVehicleBus;
using ara::com::testing::RecordingSink;
using ara::com::testing::RecordingTriggerNotificationSkeleton;
using Lines = std::vector<std::string>;

// KEY_TEXT is the key as JSON commands and replies carry it, and KEY is the same key as the
// datatypes hold it; the tests expect the protocol to convert each into the other.
const std::string KEY_TEXT = "6f1c0a32-1b2c-4d5e-8f90-a1b2c3d4e5f6";
constexpr dt::Key KEY = {0x6f, 0x1c, 0x0a, 0x32, 0x1b, 0x2c, 0x4d, 0x5e, 0x8f, 0x90, 0xa1, 0xb2, 0xc3, 0xd4, 0xe5, 0xf6};

// bus is declared first, so the fake bus exists before protocol takes LocalBus::current(); members
// are initialised in declaration order.
class TriggerCommands : public ::testing::Test {
protected:
    // Offers in the constructor, so every test starts with the service offered;
    // NeedAConnectionAndAnOfferedService withdraws it.
    TriggerCommands() { skeleton.OfferService(); }

    /// Handles the line on a connection; the immediate reply, or the first line of the sink.
    std::string reply(const std::string& line) {
        // handle returns the reply when the answer is ready, and an empty string when the reply
        // will come later as a line on the sink.
        const auto direct = protocol.handle(line, sink);
        return direct.empty() ? sink->waitForLines(1).at(0) : direct;
    }

    FakeVehicleBus bus;
    SimulationProtocol protocol{ara::com::internal::LocalBus::current()};
    // Held in a shared_ptr so that AListenerEndsWithItsConnection can drop it and check through a
    // weak_ptr that nothing else keeps it.
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    RecordingTriggerNotificationSkeleton skeleton{"TriggerCommandsTest"};
};

TEST_F(TriggerCommands, CallAMethodWithItsArgumentsAsTheApplicationAndReplyItsAnswer) {
    // Presets the answer for the method before it is called: status 0 and KEY.
    skeleton.answer("createNotificationsElement", dt::CreateResponse{std::uint16_t{0}, KEY});
    // The reply echoes id 7. It carries the preset answer with KEY back in text form, and its
    // result has an empty extParams.
    EXPECT_EQ(R"({"v":1,"id":7,"ok":true,"result":{"answer":{"status":0,"key":")" + KEY_TEXT + R"("},"extParams":{}}})",
              reply(R"({"cmd":"triggerCall","id":7,"method":"createNotificationsElement","as":"Tavik",)"
                    R"("args":{"request":{"clientId":"Tavik","internalNotificationId":1,)"
                    R"("parameter":[{"serviceId":24665,"instanceId":1,"resourceId":1,"key":")" +
                    KEY_TEXT + R"("}]}}})"));
    const auto calls = skeleton.calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("createNotificationsElement", calls[0].method);
    EXPECT_EQ("Tavik", calls[0].caller);
    // The arguments are stored as a std::any holding a tuple of the method's parameters in order;
    // any_cast throws if the types differ.
    const auto& [request, extParams] = std::any_cast<std::tuple<dt::NotificationsCreate, dt::ExtParams>>(calls[0].arguments);
    EXPECT_EQ(std::optional<std::string>("Tavik"), request.clientId);
    EXPECT_EQ(std::optional<std::uint32_t>(1), request.internalNotificationId);
    ASSERT_TRUE(request.parameter.has_value());
    EXPECT_EQ(std::optional<dt::Key>(KEY), request.parameter->at(0).key);
    // Members the command leaves out stay empty, rather than being set to a default.
    EXPECT_FALSE(request.reservedValue.has_value());
    EXPECT_FALSE(extParams.flags.has_value());
}

TEST_F(TriggerCommands, AnAnswerThatComesLaterIsTheReplyThen) {
    // hold keeps calls of the method unanswered until release, so the reply cannot be immediate.
    skeleton.hold("deleteNotificationsElementByKey");
    skeleton.answer("deleteNotificationsElementByKey", std::uint16_t{0});
    // The command has no id, so neither does the reply; the empty return means the answer will
    // come later.
    EXPECT_EQ("", protocol.handle(R"({"cmd":"triggerCall","method":"deleteNotificationsElementByKey","as":"Tavik",)"
                                  R"("args":{"key":")" + KEY_TEXT + R"("}})",
                                  sink));
    // Waits until the skeleton has the call, so the empty sink below shows the answer is held, not
    // that the call is still on its way.
    skeleton.waitForCalls(1);
    EXPECT_TRUE(sink->lines().empty());
    // Releasing answers with the preset 0, which then arrives as the single line of the
    // connection.
    skeleton.release<std::uint16_t>("deleteNotificationsElementByKey");
    EXPECT_EQ(Lines{R"({"v":1,"ok":true,"result":{"answer":0,"extParams":{}}})"}, sink->waitForLines(1));
}

TEST_F(TriggerCommands, ListenedEventsFollowAsLinesOfTheConnection) {
    EXPECT_EQ(R"({"v":1,"ok":true,"result":{"events":["NotificationsMulticast","ParametersUnicast10"]}})",
              reply(R"({"cmd":"triggerListen","events":["NotificationsMulticast","ParametersUnicast10"]})"));
    dt::NotificationsEvent created;
    created.status = 1;
    created.elements = std::vector<dt::NotificationsElement>(1);
    created.elements->at(0).id = KEY;
    created.elements->at(0).presentationState = dt::DT_TriggerNotification_notifications_presentationState::started;
    // Sample members left unset do not appear in the line; the started state appears as 1.
    skeleton.NotificationsMulticast.Send(created);
    dt::ParametersEvent changed;
    changed.subscriptionId = KEY;
    changed.status = 1;
    changed.elements.emplace();
    skeleton.ParametersUnicast10.Send(changed);
    skeleton.ParametersUnicast9.Send(changed);  // not listened to
    // Three lines in order: the listen reply, then one per listened event in the order sent;
    // ParametersUnicast9 adds none.
    EXPECT_EQ((Lines{R"({"v":1,"ok":true,"result":{"events":["NotificationsMulticast","ParametersUnicast10"]}})",
                     R"({"v":1,"event":"NotificationsMulticast","sample":{"status":1,"elements":[{"id":")" + KEY_TEXT +
                         R"(","presentationState":1}]}})",
                     R"({"v":1,"event":"ParametersUnicast10","sample":{"subscriptionId":")" + KEY_TEXT +
                         R"(","status":1,"elements":[]}})"}),
              sink->waitForLines(3));
}

TEST_F(TriggerCommands, AListenerEndsWithItsConnection) {
    reply(R"({"cmd":"triggerListen","events":["NotificationsMulticast"]})");
    std::weak_ptr<RecordingSink> gone = sink;
    sink.reset();
    EXPECT_TRUE(gone.expired());  // the event does not keep the connection's sink
    // Sending after the connection's sink is gone has nothing to deliver and must leave the test
    // running.
    skeleton.NotificationsMulticast.Send(dt::NotificationsEvent{});
}

TEST_F(TriggerCommands, RefusesAFaultyCommandBeforeCallingAnything) {
    // error is the expected text as it stands inside the JSON reply, so its quotes are escaped.
    struct Case {
        const char* name;
        std::string command;
        std::string error;
    };
    const Case cases[] = {
        {"unknown method", R"({"cmd":"triggerCall","method":"rebootElement"})",
         R"(unknown method \"rebootElement\" of TriggerNotification)"},
        {"no method", R"({"cmd":"triggerCall"})", R"(missing key \"method\")"},
        {"missing argument", R"({"cmd":"triggerCall","method":"deleteParametersElementByKey","args":{}})",
         R"(missing argument \"key\")"},
        {"unknown argument",
         R"({"cmd":"triggerCall","method":"getNotificationsElements","args":{"key":")" + KEY_TEXT + R"("}})",
         R"(unknown argument \"key\")"},
        {"no UUID", R"({"cmd":"triggerCall","method":"deleteParametersElementByKey","args":{"key":"K1"}})",
         "args.key: expected a UUID text"},
        {"wrong kind deep inside",
         R"({"cmd":"triggerCall","method":"createNotificationsElement","args":{"request":{"parameter":[{"serviceId":-1}]}}})",
         "args.request.parameter[0].serviceId: out of range 0 to 65535"},
        {"2^64 + 1, which the parser alone would take as 1",
         R"({"cmd":"triggerCall","method":"createNotificationsElement","args":{"request":{"parameter":[{"serviceId":18446744073709551617}]}}})",
         "args.request.parameter[0].serviceId: expected an integer"},
        {"unknown member",
         R"({"cmd":"triggerCall","method":"createParametersElement","args":{"request":{"colour":"red"}}})",
         R"(args.request: unknown member \"colour\")"},
        {"a float where a text belongs",
         R"({"cmd":"triggerCall","method":"createParametersElement","args":{"request":{"textValue":1.5}}})",
         "args.request.textValue: expected a text"},
        {"args no object", R"({"cmd":"triggerCall","method":"getNotificationsElements","args":[]})",
         R"(\"args\" must be an object of the method's arguments)"},
        {"unknown event", R"({"cmd":"triggerListen","events":["NotificationsUnicast11"]})",
         R"(unknown event \"NotificationsUnicast11\" of TriggerNotification)"},
        {"no events", R"({"cmd":"triggerListen","events":[]})",
         R"(\"events\" must be a non-empty array of event names)"},
    };
    // Every case goes through the same connection; each must be answered at once with ok false and
    // exactly its error text.
    for (const auto& c : cases) {
        // Names the failing case in the gtest output, since all cases share one loop.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(R"({"v":1,"ok":false,"error":")" + c.error + R"("})", protocol.handle(c.command, sink));
    }
    // Nothing reached the skeleton and no line was sent, so every refusal came before any call or
    // listener was set up.
    EXPECT_TRUE(skeleton.calls().empty());
    EXPECT_TRUE(sink->lines().empty());
}

TEST_F(TriggerCommands, NeedAConnectionAndAnOfferedService) {
    // Without a sink, triggerCall is refused, since a late answer or event would have nowhere to
    // go.
    EXPECT_EQ(R"({"v":1,"ok":false,"error":"command triggerCall needs a connection of its own"})",
              protocol.handle(R"({"cmd":"triggerCall","method":"getNotificationsElements"})"));
    skeleton.StopOfferService();
    // Withdrawing the skeleton turns the same command on a connection into a refusal.
    EXPECT_EQ(R"({"v":1,"ok":false,"error":"the TriggerNotification service is not offered"})",
              protocol.handle(R"({"cmd":"triggerCall","method":"getNotificationsElements"})", sink));
}

}  // namespace
