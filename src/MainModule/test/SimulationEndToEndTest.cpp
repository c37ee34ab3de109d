// The engine binary driven from outside through its simulation channel with qev-sim, as an
// integrator would: what the engine logs when no vehicle service is there, when one is offered
// and its samples arrive, and how it ends while the channel is in use.

#include "EngineWithSimulation.h"
#include "SimulationClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace qev::testing;

using SimulationEndToEnd = EngineWithSimulation;

TEST_F(SimulationEndToEnd, WithoutVehicleServicesEveryServiceTimesOutAndClampFifteenCountsAsOn) {
    const auto initialTimeout = [](const std::string& line) {
        return contains(line, " QEV CHEC ") && contains(line, "type=SERVICE_TIMEOUT_EVENT") &&
               contains(line, "timeout=(timeout=INITIAL_SERVICE_TIMEOUT");
    };
    ASSERT_TRUE(engine->waitForLines(initialTimeout, 48));
    // ClampControl's time-out starts the clamp-15 on-time: its 5-s and 30-s checks follow.
    ASSERT_TRUE(engine->waitForLines(
        [](const std::string& line) { return contains(line, " QEV CHEC ") && contains(line, "type=CLAMP15_ON_TIMER"); },
        2, 60s));
    ASSERT_TRUE(engine->waitForLine("notificationId=0xa2cb", 30s));
    endInOrder();

    const auto checker = engine->texts("CHEC");
    const auto timeouts = matching(checker, "Process Message(type=SERVICE_TIMEOUT_EVENT");
    std::set<std::string> services;
    std::string clampControlId;
    for (const auto& text : timeouts) {
        EXPECT_TRUE(contains(text, "timeout=(timeout=INITIAL_SERVICE_TIMEOUT")) << text;
        services.insert(valueOf(text, "service"));
        if (valueOf(text, "service") == "CLAMPCONTROL") {
            clampControlId = valueOf(text, "id");
        }
    }
    EXPECT_EQ(48u, timeouts.size());
    EXPECT_EQ(48u, services.size());
    // Both clamp timers carry the id of the message that started them.
    EXPECT_EQ((Lines{"Process Message(type=CLAMP15_ON_TIMER id=" + clampControlId + ")",
                     "Process Message(type=CLAMP15_ON_TIMER id=" + clampControlId + ")"}),
              matching(checker, "Process Message(type=CLAMP15_ON_TIMER"));
    // The switch-ons of the signals that are missing while clamp 15 is on, in the order of
    // their checks: the three 5-s ones, then the 30-s one.
    const std::string validated = "Process Message(type=NOTIFICATION_VALIDATED id=" + clampControlId + " notificationId=";
    EXPECT_EQ((Lines{validated + "0xa43c)", validated + "0xa50e)", validated + "0xa2da)", validated + "0xa2cb)"}),
              matching(engine->texts("CORE"), "Process Message(type=NOTIFICATION_VALIDATED"));
}

TEST_F(SimulationEndToEnd, AnOfferedServicesSampleSwitchesItsNotificationOnAndTheOppositeSampleOff) {
    ASSERT_EQ(0, qevSim(socket, {"offer", "EmergencyAssist"}).exitCode);
    EXPECT_TRUE(engine->waitForLine("service=EMERGENCYASSIST timeout=(timeout=SERVICE_AVAILABLE serviceId=6016))"));

    ASSERT_EQ(0, qevSim(socket, {"push", "EmergencyAssist", "notifications", R"([{"type":1,"value":1}])"}).exitCode);
    const auto on = waitForText("CHEC", "Process Message(type=SERVICE_DATA_RECEIVED_EVENT");
    EXPECT_TRUE(contains(on, "resource=EMERGENCYASSIST_NOTIFICATIONS data={ 0: (type=1 value=1) })")) << on;
    waitForText("CORE", "Process Message(type=NOTIFICATION_VALIDATED id=" + valueOf(on, "id") + " notificationId=0xa6ea)");
    EXPECT_TRUE(engine->waitForLine("Created notification: 0xA6EA"));

    ASSERT_EQ(0, qevSim(socket, {"push", "EmergencyAssist", "notifications", R"([{"type":1,"value":0}])"}).exitCode);
    ASSERT_TRUE(engine->waitForLines(
        [](const std::string& line) { return contains(line, "type=SERVICE_DATA_RECEIVED_EVENT"); }, 2));
    const auto second = matching(engine->texts("CHEC"), "Process Message(type=SERVICE_DATA_RECEIVED_EVENT").at(1);
    EXPECT_TRUE(contains(second, "data={ 0: (type=1 value=0) })")) << second;
    waitForText("CORE",
                "Process Message(type=NOTIFICATION_INVALIDATED id=" + valueOf(second, "id") + " notificationId=0xa6ea)");

    // The field stays subscribed, and a refused command leaves the engine as it was.
    const auto status = qevSim(socket, {"status"});
    EXPECT_EQ(0, status.exitCode);
    EXPECT_TRUE(contains(status.output, "EmergencyAssist         offered      notifications: subscribed\n"))
        << status.output;
    const auto refused = qevSim(socket, {"push", "EmergencyAssist", "notifications", R"([{"type":1,"value":true}])"});
    EXPECT_EQ(1, refused.exitCode);
    EXPECT_EQ("qev-sim: refused: EmergencyAssist/notifications record 0 member \"value\": expected an unsigned "
              "32-bit integer, got true\n",
              refused.output);
    EXPECT_EQ(0, qevSim(socket, {"withdraw", "EmergencyAssist"}).exitCode);
    endInOrder();
    EXPECT_EQ(2u, matching(engine->texts("CHEC"), "Process Message(type=SERVICE_DATA_RECEIVED_EVENT").size());
}

/// Whether the output is one line of printable ASCII and its line break.
bool isOnePrintableLine(const std::string& output) {
    return !output.empty() && output.back() == '\n' &&
           std::all_of(output.begin(), output.end() - 1, [](char c) { return c >= 0x20 && c < 0x7F; });
}

TEST_F(SimulationEndToEnd, MalformedRecordsExitWithOneAndTheFaultsOffsetAndNeverReachTheEngine) {
    ASSERT_EQ(0, qevSim(socket, {"offer", "EmergencyAssist"}).exitCode);
    struct Malformed {
        const char* name;
        std::string records;
        const char* fault;
    };
    for (const auto& malformed :
         {Malformed{"truncated array", R"([{"type":1,"value":12})", "unexpected end of input at offset 22"},
          Malformed{"trailing garbage", R"([{"type":1,"value":12}] x)", "unexpected 'x' at offset 24"},
          Malformed{"control byte", "[{\"type\":1,\x01\"value\":12}]", "unexpected byte \\x01 at offset 11"},
          Malformed{"empty", "", "unexpected end of input at offset 0"}}) {
        SCOPED_TRACE(malformed.name);
        const auto run = qevSim(socket, {"push", "EmergencyAssist", "notifications", malformed.records});
        EXPECT_EQ(1, run.exitCode);
        EXPECT_TRUE(isOnePrintableLine(run.output)) << run.output;
        EXPECT_TRUE(contains(run.output, std::string("qev-sim: the records are no valid JSON: ") + malformed.fault))
            << run.output;
    }
    // The first sample the engine receives is the valid one sent after them.
    ASSERT_EQ(0, qevSim(socket, {"push", "EmergencyAssist", "notifications", R"([{"type":1,"value":0}])"}).exitCode);
    const auto received = waitForText("CHEC", "Process Message(type=SERVICE_DATA_RECEIVED_EVENT");
    EXPECT_TRUE(contains(received, "data={ 0: (type=1 value=0) })")) << received;
    endInOrder();
    EXPECT_EQ(1u, matching(engine->texts("CHEC"), "Process Message(type=SERVICE_DATA_RECEIVED_EVENT").size());
}

TEST_F(SimulationEndToEnd, SigtermEndsTheEngineWithExitCode0WhileTheChannelIsInUse) {
    ara::com::simulation::SimulationClient client(socket);
    EXPECT_EQ(R"({"v":1,"ok":true})", client.request(R"({"cmd":"offer","all":true})", 10s));
    ara::com::simulation::SimulationClient halfway(socket);
    ASSERT_EQ(0, qevSim(socket, {"push", "ClampControl", "clamps", R"([{"type":1,"isSwitchedOn":true}])"}).exitCode);
    waitForText("CHEC", "Process Message(type=SERVICE_DATA_RECEIVED_EVENT");

    engine->sendSignal(SIGTERM);
    EXPECT_EQ(0, engine->waitForExit());
    struct stat status {};
    EXPECT_NE(0, ::lstat(socket.c_str(), &status));  // the channel took its socket with it
    EXPECT_THROW(client.request(R"({"cmd":"status"})", 10s), std::runtime_error);
    const auto late = qevSim(socket, {"status"});
    EXPECT_EQ(2, late.exitCode);
    EXPECT_TRUE(contains(late.output, "qev-sim: cannot connect to " + socket)) << late.output;
}

}  // namespace
