// The engine binary driven from outside as a diagnostic tester and the platform's diagnostic
// side would: with qev-sim it reads the data identifiers, runs routine 0x0318, watches the
// monitors and the DiagnosticNotification lists, and plays the DiagnosticDataDistribution
// service to set the coding. A display client's channel (curl on the web interface, in the
// test program's network namespace) shows the notifications that the lists record.

#include "EngineWithSimulation.h"
#include "WebInterfaceClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <string>
#include <vector>


namespace {

using namespace std::chrono_literals;
using qev::testing::contains;
using qev::testing::EngineProcess;
using qev::testing::Lines;

/// Whether a line of "qev-sim notifications" has the entry in the list named by `head`
/// ("active:", "filtered:" or "history:").
bool listHas(const std::string& line, const std::string& head, const std::string& entry) {
    const auto from = line.find(head);
    if (from == std::string::npos) {
        return false;
    }
    const auto to = line.find("  ", from + head.size() + 1);
    return contains(line.substr(from, to == std::string::npos ? std::string::npos : to - from), entry);
}

constexpr const char* FOLLOWING = "qev-sim: following; Ctrl-C ends";

struct SimRun {
    int exitCode;
    Lines lines;  // standard output and error
};

class DiagnosisEndToEnd : public qev::testing::EngineWithSimulation {
protected:
    // The followers end before the engine they follow.
    void TearDown() override { followers.clear(); }

    Lines withSocket(const Lines& arguments) const {
        Lines words{"--socket", socket};
        words.insert(words.end(), arguments.begin(), arguments.end());
        return words;
    }

    /// Runs qev-sim to its end (it gives up by itself when no reply comes).
    SimRun qevSim(const Lines& arguments) {
        EngineProcess tool(QEV_SIM_BINARY, {}, withSocket(arguments));
        const int exitCode = tool.waitForExit();
        return {exitCode, tool.lines()};
    }

    /// Starts qev-sim on a command that follows something; it follows once it says so.
    EngineProcess& follow(const Lines& arguments) {
        followers.push_back(std::make_unique<EngineProcess>(QEV_SIM_BINARY, std::map<std::string, std::string>{},
                                                            withSocket(arguments)));
        EXPECT_TRUE(followers.back()->waitForLine(FOLLOWING));
        return *followers.back();
    }

    std::vector<std::unique_ptr<EngineProcess>> followers;
};

TEST_F(DiagnosisEndToEnd, ATesterReadsTheMissingServicesSwitchesANotificationOnAndOffInTheListsAndTheCodingSilencesTheMonitors) {
    auto& monitors = follow({"monitors"});
    auto& lists = follow({"notifications", "--follow"});
    EXPECT_TRUE(lists.waitForLine("active: -  filtered: -  history: -"));
    // The lists record what a display shows: 0xA650 is one of PrimaryDisplay's.
    const auto primaryDisplay = qev::testing::channelTypeUri("PrimaryDisplay");
    ASSERT_FALSE(primaryDisplay.empty());
    const auto created = qev::testing::createChannel(primaryDisplay, "cluster");
    ASSERT_EQ("201", created.status.substr(0, 3)) << created.body;

    // No service is offered: every one times out after 5 s, clamp 15 counts as on while its
    // service is missing, and 5 s later the monitor of missing services reports.
    ASSERT_TRUE(monitors.waitForLine("8499712 failed", 60s));
    const auto missing = qevSim({"did", "0x1183"});
    EXPECT_EQ(0, missing.exitCode);
    ASSERT_EQ(50u, missing.lines.size());  // the 48 vehicle services and the distribution service
    EXPECT_EQ("0x1183 missing services: 49", missing.lines[0]);
    const std::string noAddress = "  address 00000000000000000000000000000000  port 0";
    for (const std::string service : {"0x6010 ACC", "0x8001 DiagnosticDataDistribution"}) {
        EXPECT_NE(missing.lines.end(), std::find(missing.lines.begin(), missing.lines.end(), "  " + service + noAddress))
            << service;
    }
    EXPECT_EQ((Lines{"0x1184 service methods in error: 0"}), qevSim({"did", "0x1184"}).lines);

    // The routine switches 0xA650 on in the core, under the routine message's transaction id.
    const auto started = qevSim({"routine", "start", "0xA650", "1"});
    EXPECT_EQ(0, started.exitCode) << ::testing::PrintToString(started.lines);
    const auto routine = waitForText("DIAG", "Process Message(type=WARN_ID_TRIGGER_ROUTINE");
    EXPECT_TRUE(contains(routine, " routineData=(id1=42576 status1=1 id2=65535 status2=0 id3=65535 status3=0))"))
        << routine;
    const auto id = routine.substr(routine.find(" id=") + 4, routine.find(" routineData") - routine.find(" id=") - 4);
    waitForText("CORE", "Process Message(type=NOTIFICATION_VALIDATED id=" + id + " notificationId=0xa650)");
    EXPECT_EQ((Lines{"routine 0x0318 status 0x20"}), qevSim({"routine", "results"}).lines);

    // Once the display shows it (after the missing-signal notifications of higher priority),
    // 42576 is in the active list and is the history list's one entry.
    const std::string a650 = "42576 (0xA650)";
    ASSERT_TRUE(lists.waitForLine(
        [&](const std::string& line) { return listHas(line, "active:", a650) && contains(line, "history: " + a650); },
        60s))
        << ::testing::PrintToString(lists.lines());
    // Stop ends no switch-on; action 0 switches it off, and its deletion takes it out of every list.
    EXPECT_EQ(0, qevSim({"routine", "stop"}).exitCode);
    const auto afterStop = qevSim({"notifications"});
    ASSERT_EQ(1u, afterStop.lines.size());
    EXPECT_TRUE(listHas(afterStop.lines[0], "active:", a650)) << afterStop.lines[0];
    const auto from = lists.lineCount();
    EXPECT_EQ(0, qevSim({"routine", "start", "0xA650", "0"}).exitCode);
    ASSERT_TRUE(lists.waitForLines([&](const std::string& line) { return !contains(line, a650); }, 1, 30s, from))
        << ::testing::PrintToString(lists.lines());

    // The distribution service tells that the component is not coded: every offered monitor
    // reports passed, and the data identifiers answer nothing.
    EXPECT_EQ(0, qevSim({"distribution", "answer", "00"}).exitCode);
    EXPECT_EQ(0, qevSim({"distribution", "offer"}).exitCode);
    EXPECT_EQ(0, qevSim({"distribution", "hash", "7"}).exitCode);
    ASSERT_TRUE(monitors.waitForLines([](const std::string& line) { return contains(line, " passed"); }, 4));
    EXPECT_EQ((Lines{FOLLOWING, "8499712 failed", "8499456 passed", "8499712 passed", "8499713 passed",
                     "8499714 passed"}),
              monitors.lines());
    EXPECT_EQ((Lines{"0x1183 missing services: 0"}), qevSim({"did", "0x1183"}).lines);

    engine->sendSignal(SIGTERM);
    EXPECT_EQ(0, engine->waitForExit());
    for (const auto& follower : followers) {
        EXPECT_EQ(2, follower->waitForExit());
        EXPECT_EQ("qev-sim: the engine closed the connection", follower->lines().back());
    }
}

// A coding read that the distribution service refuses is an error of its method until a read
// succeeds: the monitor of methods in error reports "failed" and 0x1184 lists the method, and
// only the next successful read reports "passed" and empties the list.
TEST_F(DiagnosisEndToEnd, AFailedCodingReadStaysAnErrorUntilAReadSucceeds) {
    auto& monitors = follow({"monitors"});
    const auto method = [](const std::string& line) { return line.rfind("8499713 ", 0) == 0; };
    const auto methodLines = [&] {
        Lines found;
        for (const auto& line : monitors.lines()) {
            if (method(line)) {
                found.push_back(line);
            }
        }
        return found;
    };
    const auto errors = [this] { return qevSim({"did", "0x1184"}).lines; };
    const std::string distribution = "  0x8001 DiagnosticDataDistribution  method 1  address ";

    EXPECT_EQ(0, qevSim({"distribution", "answer", "02", "1"}).exitCode);
    EXPECT_EQ(0, qevSim({"distribution", "offer"}).exitCode);
    EXPECT_EQ(0, qevSim({"distribution", "hash", "5"}).exitCode);
    ASSERT_TRUE(monitors.waitForLine("8499713 failed"));
    const auto failed = errors();
    ASSERT_EQ(2u, failed.size()) << ::testing::PrintToString(failed);
    EXPECT_EQ("0x1184 service methods in error: 1", failed[0]);
    EXPECT_EQ(0u, failed[1].rfind(distribution, 0)) << failed[1];
    EXPECT_EQ(Lines{"8499713 failed"}, methodLines());

    // The next hash reads again; this time the read succeeds.
    EXPECT_EQ(0, qevSim({"distribution", "answer", "02"}).exitCode);
    EXPECT_EQ(0, qevSim({"distribution", "hash", "6"}).exitCode);
    ASSERT_TRUE(monitors.waitForLine("8499713 passed"));
    EXPECT_EQ((Lines{"8499713 failed", "8499713 passed"}), methodLines());
    EXPECT_EQ((Lines{"0x1184 service methods in error: 0"}), errors());
    endInOrder();
}

}  // namespace
