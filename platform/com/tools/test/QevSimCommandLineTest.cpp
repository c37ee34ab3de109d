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
             R"({"v":1,"cmd":"push","service":"CarBody","field":"doors","records":[{"isDoorOpened":true,"type":1}]})"},
        Verb{"PushEmpty", {"push", "ACC", "notifications", "[]"},
             R"({"v":1,"cmd":"push","service":"ACC","field":"notifications","records":[]})"},
        Verb{"OdometryAnswer",
             {"odometry", "answer", R"([{"value":12.5}])"},
             R"({"v":1,"cmd":"getReply","service":"Odometry","field":"speeds","mode":"answer","records":[{"value":12.5}]})"},
        Verb{"OdometryError", {"odometry", "error", "sensor off"},
             R"({"v":1,"cmd":"getReply","service":"Odometry","field":"speeds","mode":"error","text":"sensor off"})"},
        Verb{"OdometrySilent", {"odometry", "silent"},
             R"({"v":1,"cmd":"getReply","service":"Odometry","field":"speeds","mode":"silent"})"},
        Verb{"Status", {"--socket", "/tmp/x.sock", "status"}, R"({"v":1,"cmd":"status"})"}),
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
                                                   {"--socket"}}) {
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

}  // namespace
