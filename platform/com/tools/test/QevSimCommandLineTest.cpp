// qev-sim's command line: the verbs as protocol commands, and the engine's replies as output
// and exit codes.

#include "QevSimCommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ara::com::simulation::QevSimCommandLine;
using ara::com::simulation::UsageError;
using Args = std::vector<std::string>;

struct Verb {
    const char* name;
    Args arguments;
    const char* command;
};

class QevSimVerb : public ::testing::TestWithParam<Verb> {};

TEST_P(QevSimVerb, BecomesItsProtocolCommand) {
    EXPECT_EQ(GetParam().command, QevSimCommandLine::parse(GetParam().arguments).command);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QevSimVerb,
    ::testing::Values(
        Verb{"Offer", {"offer", "EmergencyAssist"}, R"({"v":1,"cmd":"offer","service":"EmergencyAssist"})"},
        Verb{"OfferAll", {"offer", "--all"}, R"({"v":1,"cmd":"offer","all":true})"},
        Verb{"WithdrawAll", {"withdraw", "--all"}, R"({"v":1,"cmd":"withdraw","all":true})"},
        Verb{"Push",
             {"push", "CarBody", "doors", R"([{"type":1,"isDoorOpened":true}])"},
             R"({"v":1,"cmd":"push","service":"CarBody","field":"doors","records":[{"type":1,"isDoorOpened":true}]})"},
        // Numbers travel as typed, for the engine to judge (a parser here would wrap this one to 1).
        Verb{"PushAsTyped", {"push", "EmergencyAssist", "notifications", "[{\"value\":18446744073709551617,\n\"type\":1}]"},
             R"({"v":1,"cmd":"push","service":"EmergencyAssist","field":"notifications","records":[{"value":18446744073709551617, "type":1}]})"},
        Verb{"PushEmpty", {"push", "ACC", "notifications", "[]"},
             R"({"v":1,"cmd":"push","service":"ACC","field":"notifications","records":[]})"},
        Verb{"OdometryAnswer",
             {"odometry", "answer", R"([{"value":12.5}])"},
             R"({"v":1,"cmd":"getReply","service":"Odometry","field":"speeds","mode":"answer","records":[{"value":12.5}]})"},
        Verb{"OdometryError", {"odometry", "error", "sensor off"},
             R"({"v":1,"cmd":"getReply","service":"Odometry","field":"speeds","mode":"error","text":"sensor off"})"},
        Verb{"OdometrySilent", {"odometry", "silent"},
             R"({"v":1,"cmd":"getReply","service":"Odometry","field":"speeds","mode":"silent"})"},
        Verb{"Status", {"--socket", "/tmp/x.sock", "status"}, R"({"v":1,"cmd":"status"})"},
        Verb{"DataIdentifier", {"did", "0x1183"}, R"({"v":1,"cmd":"readDataIdentifier","did":4483})"},
        Verb{"RoutineStartOneEntry", {"routine", "start", "0xA650", "1"},
             R"({"v":1,"cmd":"routineStart","id1":42576,"action1":1,"id2":65535,"action2":0,"id3":65535,"action3":0})"},
        Verb{"RoutineStartThreeEntries", {"routine", "start", "1", "1", "2", "0", "65535", "2"},
             R"({"v":1,"cmd":"routineStart","id1":1,"action1":1,"id2":2,"action2":0,"id3":65535,"action3":2})"},
        Verb{"RoutineStop", {"routine", "stop"}, R"({"v":1,"cmd":"routineStop"})"},
        Verb{"RoutineResults", {"routine", "results"}, R"({"v":1,"cmd":"routineResults"})"},
        Verb{"Monitors", {"monitors"}, R"({"v":1,"cmd":"followMonitorActions"})"},
        Verb{"Notifications", {"notifications"}, R"({"v":1,"cmd":"notifications"})"},
        Verb{"NotificationsFollowed", {"notifications", "--follow"}, R"({"v":1,"cmd":"followNotifications"})"},
        Verb{"DistributionOffer", {"distribution", "offer"}, R"({"v":1,"cmd":"distributionOffer"})"},
        Verb{"DistributionWithdraw", {"distribution", "withdraw"}, R"({"v":1,"cmd":"distributionWithdraw"})"},
        Verb{"DistributionHash", {"distribution", "hash", "18446744073709551615"},
             R"({"v":1,"cmd":"distributionHash","records":[{"dataKind":0,"hashValue":18446744073709551615}]})"},
        Verb{"DistributionAnswer", {"distribution", "answer", "00"},
             R"({"v":1,"cmd":"distributionReply","mode":"answer","data":"00"})"},
        Verb{"DistributionAnswerWithReturnType", {"distribution", "answer", "02", "0x10"},
             R"({"v":1,"cmd":"distributionReply","mode":"answer","data":"02","diagReturnType":16})"},
        Verb{"DistributionError", {"distribution", "error", "busy"},
             R"({"v":1,"cmd":"distributionReply","mode":"error","text":"busy"})"},
        Verb{"DistributionSilent", {"distribution", "silent"}, R"({"v":1,"cmd":"distributionReply","mode":"silent"})"}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(QevSimCommandLine, TakesTheSocketPathFromItsOption) {
    EXPECT_EQ("/tmp/x.sock", QevSimCommandLine::parse({"--socket", "/tmp/x.sock", "status"}).socketPath);
    EXPECT_EQ("", QevSimCommandLine::parse({"status"}).socketPath);
}

TEST(QevSimCommandLine, RefusesWhatItCannotSendWithAOneLineReason) {
    for (const Args& arguments : std::vector<Args>{{},
                                                   {"reboot"},
                                                   {"offer"},
                                                   {"offer", "ACC", "CarBody"},
                                                   {"push", "ACC", "notifications"},
                                                   {"push", "ACC", "notifications", "[{"},
                                                   {"push", "ACC", "notifications", R"({"type":1})"},
                                                   {"odometry", "answer"},
                                                   {"odometry", "late"},
                                                   {"odometry", "silent", "now"},
                                                   {"status", "all"},
                                                   {"--socket"},
                                                   {"did"},
                                                   {"did", "0x0442"},
                                                   {"did", "1183h"},
                                                   {"routine"},
                                                   {"routine", "start", "1"},
                                                   {"routine", "start", "70000", "1"},
                                                   {"routine", "start", "1", "256"},
                                                   {"routine", "start", "1", "1", "2", "1", "3", "1", "4", "1"},
                                                   {"routine", "go"},
                                                   {"monitors", "all"},
                                                   {"notifications", "--all"},
                                                   {"distribution"},
                                                   {"distribution", "hash", "-1"},
                                                   {"distribution", "hash", "18446744073709551616"},
                                                   {"distribution", "answer"},
                                                   {"distribution", "mute"}}) {
        try {
            QevSimCommandLine::parse(arguments);
            ADD_FAILURE() << "accepted " << ::testing::PrintToString(arguments);
        } catch (const UsageError& error) {
            EXPECT_EQ(std::string::npos, std::string(error.what()).find('\n'));
        }
    }
}

TEST(QevSimCommandLine, ExitsZeroOnlyWhenTheEngineAcceptedTheCommand) {
    const auto offer = QevSimCommandLine::parse({"offer", "ACC"});
    const auto accepted = QevSimCommandLine::interpret(offer, R"({"v":1,"ok":true})");
    EXPECT_EQ(QevSimCommandLine::ACCEPTED, accepted.exitCode);
    EXPECT_EQ("", accepted.output + accepted.error);

    const auto refused = QevSimCommandLine::interpret(offer, R"({"v":1,"ok":false,"error":"unknown service \"X\""})");
    EXPECT_EQ(QevSimCommandLine::REFUSED, refused.exitCode);
    EXPECT_EQ("refused: unknown service \"X\"", refused.error);

    EXPECT_EQ(QevSimCommandLine::NOT_DELIVERED, QevSimCommandLine::interpret(offer, "garbage").exitCode);
}

TEST(QevSimCommandLine, ShowsTheStatusOneLinePerService) {
    const auto status = QevSimCommandLine::parse({"status"});
    const auto outcome = QevSimCommandLine::interpret(
        status, R"({"v":1,"ok":true,"result":{"services":[)"
                R"({"name":"CarBody","offered":true,"fields":[{"name":"doors","subscriptions":["subscribed"]},)"
                R"({"name":"hatchesAndTraps","subscriptions":["pending","subscribed"]}]},)"
                R"({"name":"ACC","offered":false,"fields":[{"name":"notifications","subscriptions":[]}]}]}})");
    EXPECT_EQ(QevSimCommandLine::ACCEPTED, outcome.exitCode);
    EXPECT_EQ("CarBody                 offered      doors: subscribed  hatchesAndTraps: pending,subscribed\n"
              "ACC                     not offered  notifications: no proxy\n",
              outcome.output);
}

TEST(QevSimCommandLine, ShowsADataIdentifiersRecordsDecoded) {
    const auto missing = QevSimCommandLine::parse({"did", "0x1183"});
    const std::string zeros(32, '0');
    EXPECT_EQ("0x1183 missing services: 2\n"
              "  0x6010 ACC  address " + zeros + "  port 0\n"
              "  0x8001 DiagnosticDataDistribution  address " + zeros + "  port 258\n",
              QevSimCommandLine::interpret(missing, R"({"v":1,"ok":true,"result":{"did":4483,"count":2,"data":"6010)" +
                                                        zeros + "0000" "8001" + zeros + R"(0102"}})")
                  .output);
    const auto errors = QevSimCommandLine::parse({"did", "0x1184"});
    EXPECT_EQ("0x1184 service methods in error: 3\n"
              "  0x8001 DiagnosticDataDistribution  method 1  address " + zeros + "  port 0\n"
              "  (2 more not sent)\n",
              QevSimCommandLine::interpret(errors, R"({"v":1,"ok":true,"result":{"did":4484,"count":3,"data":"80010001)" +
                                                       zeros + R"(0000"}})")
                  .output);
    EXPECT_EQ(QevSimCommandLine::NOT_DELIVERED,
              QevSimCommandLine::interpret(errors, R"({"v":1,"ok":true,"result":{"did":4484}})").exitCode);
}

TEST(QevSimCommandLine, ShowsTheListsAndTheRoutinesResult) {
    const std::string lists = R"([{"listId":0,"notificationIds":[42576,-1]},{"listId":1},{"listId":2,"notificationIds":[42576]}])";
    EXPECT_EQ("active: 42576 (0xA650) -1 (0xFFFFFFFF)  filtered: -  history: 42576 (0xA650)\n",
              QevSimCommandLine::interpret(QevSimCommandLine::parse({"notifications"}),
                                           R"({"v":1,"ok":true,"result":{"lists":)" + lists + "}}")
                  .output);
    EXPECT_EQ("routine 0x0318 status 0x20\n",
              QevSimCommandLine::interpret(QevSimCommandLine::parse({"routine", "results"}),
                                           R"({"v":1,"ok":true,"result":{"routineStatus":32}})")
                  .output);
    const auto refused = QevSimCommandLine::interpret(
        QevSimCommandLine::parse({"routine", "start", "1", "1"}),
        R"({"v":1,"ok":false,"error":"negative response of routine 0x0318: no callback"})");
    EXPECT_EQ(QevSimCommandLine::REFUSED, refused.exitCode);
}

TEST(QevSimCommandLine, ShowsTheEventsOfWhatItFollows) {
    const auto monitors = QevSimCommandLine::parse({"monitors"});
    ASSERT_TRUE(monitors.showEvent);
    EXPECT_EQ("8499712 failed\n", QevSimCommandLine::interpretEvent(
                                       monitors, R"({"v":1,"event":"monitorAction","monitor":"8499712","action":"failed"})"));
    EXPECT_EQ("", QevSimCommandLine::interpretEvent(monitors, R"({"v":1,"ok":true})"));
    EXPECT_EQ("", QevSimCommandLine::interpretEvent(monitors, "garbage"));

    const auto followed = QevSimCommandLine::parse({"notifications", "--follow"});
    EXPECT_EQ("active: -  filtered: -  history: 42576 (0xA650)\n",
              QevSimCommandLine::interpretEvent(
                  followed, R"({"v":1,"event":"notifications","lists":[{"listId":0},{"listId":1},{"listId":2,"notificationIds":[42576]}]})"));
    EXPECT_FALSE(QevSimCommandLine::parse({"notifications"}).showEvent) << "a read follows nothing";
}

}  // namespace
