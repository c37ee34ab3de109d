// qev-sim's command line: the verbs as protocol commands, and the engine's replies as output
// and exit codes.

#include "QevSimCommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ara::com::simulation::JsonArgumentError;
using ara::com::simulation::QevSimCommandLine;
using ara::com::simulation::UsageError;
using Args = std::vector<std::string>;

// One parameter case: the name becomes the test's suffix, the arguments are qev-sim's words after
// the program name, and command is the exact protocol text expected.
struct Verb {
    const char* name;
    Args arguments;
    const char* command;
};

class QevSimVerb : public ::testing::TestWithParam<Verb> {};

// Compares text, so key order, the leading "v":1 and compact spacing all matter.
TEST_P(QevSimVerb, BecomesItsProtocolCommand) {
    EXPECT_EQ(GetParam().command, QevSimCommandLine::parse(GetParam().arguments).command);
}

// Hexadecimal words become decimal numbers: 0x1183 gives 4483 and 0xA650 gives 42576. A routine
// start fills its unused entries, up to three, with id 65535 and action 0. The distribution hash
// takes 18446744073709551615, the largest unsigned 64-bit value, and adds dataKind 0. In
// PushAsTyped the value 2^64 + 1 stays as written, and the newline between the record members
// comes out as a space. A --socket option leaves the command unchanged.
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

// Without --socket the path is empty, which main replaces with simulationSocketPath().
TEST(QevSimCommandLine, TakesTheSocketPathFromItsOption) {
    EXPECT_EQ("/tmp/x.sock", QevSimCommandLine::parse({"--socket", "/tmp/x.sock", "status"}).socketPath);
    EXPECT_EQ("", QevSimCommandLine::parse({"status"}).socketPath);
}

// The refused cases include an unknown verb, missing or extra words, a --socket without its path,
// broken or wrongly shaped JSON, the identifiers 0x0442 and 1183h, a routine id of 70000, an
// action of 256, an odd word count or four pairs for a routine start, and hash values of -1 and
// 2^64.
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
        // If parse returns, the case was accepted, which fails the test; an exception other than
        // UsageError escapes the loop and fails it as an error.
        try {
            QevSimCommandLine::parse(arguments);
            ADD_FAILURE() << "accepted " << ::testing::PrintToString(arguments);
        } catch (const UsageError& error) {
            // The reason must fit on one line, so it may hold no newline anywhere.
            EXPECT_EQ(std::string::npos, std::string(error.what()).find('\n'));
        }
    }
}

// A malformed-argument case: the name for the test suffix, the words, and the whole expected
// reason text.
struct JsonArgument {
    const char* name;
    Args arguments;
    std::string reason;
};

class QevSimJsonArgument : public ::testing::TestWithParam<JsonArgument> {};

// The reason names the fault's byte offset (and its line and column in a text of several lines)
// and shows every byte outside printable ASCII escaped, the end of the text included.
TEST_P(QevSimJsonArgument, IsRefusedWithWhereItGoesWrong) {
    // A case fails when parse accepts the words or when the reason differs in any byte; other
    // exception types escape as errors.
    try {
        QevSimCommandLine::parse(GetParam().arguments);
        ADD_FAILURE() << "accepted";
    } catch (const JsonArgumentError& error) {
        EXPECT_EQ(GetParam().reason, std::string(error.what()));
    }
}

// The words of a push with the given records text, the verb most of the cases below go through.
Args push(const std::string& records) { return {"push", "EmergencyAssist", "notifications", records}; }

// The reason a push gives for unparsable records: a fixed prefix followed by the parser's fault.
std::string malformedRecords(const std::string& fault) { return "the records are no valid JSON: " + fault; }

INSTANTIATE_TEST_SUITE_P(
    Cases, QevSimJsonArgument,
    ::testing::Values(
        JsonArgument{"TruncatedArray", push(R"([{"type":1,"value":12})"),
                     malformedRecords("unexpected end of input at offset 22: expected ',' or ']'")},
        JsonArgument{"TrailingGarbage", push(R"([{"type":1}] x)"),
                     malformedRecords("unexpected 'x' at offset 13: expected end of input after the value")},
        JsonArgument{"ControlByteInAString", push("[{\"name\":\"a\x01\"}]"),
                     malformedRecords("unexpected byte \\x01 at offset 11: expected a control byte in a string to "
                                      "be escaped, as \\u0001")},
        JsonArgument{"ControlByteBetweenValues", push("[1,\x1b]"),
                     malformedRecords("unexpected byte \\x1b at offset 3: expected a value")},
        JsonArgument{"Empty", push(""), malformedRecords("unexpected end of input at offset 0: expected a value")},
        JsonArgument{"OnlyWhiteSpace", push(" \t"),
                     malformedRecords("unexpected end of input at offset 2: expected a value")},
        JsonArgument{"ByteFFInAString", push("[\"\xff\"]"),
                     malformedRecords("unexpected byte \\xff at offset 2: expected UTF-8 text")},
        JsonArgument{"OverlongUtf8", push("[\"\xc0\xaf\"]"),
                     malformedRecords("unexpected byte \\xc0 at offset 2: expected UTF-8 text")},
        JsonArgument{"CutUtf8", push("[\"\xe2\x82\"]"),
                     malformedRecords("unexpected byte \\xe2 at offset 2: expected UTF-8 text")},
        JsonArgument{"SeveralLines", push("[{\"type\":1,\n \"value\":}]"),
                     malformedRecords("unexpected '}' at offset 21 (line 2, column 10): expected a value")},
        JsonArgument{"TrailingComma", push("[1,]"), malformedRecords("unexpected ']' at offset 3: expected a value")},
        JsonArgument{"MissingColon", push(R"([{"type" 1}])"),
                     malformedRecords("unexpected '1' at offset 9: expected ':' after the member name")},
        JsonArgument{"TooDeep", push("[[[[[[[[[1]]]]]]]]]"),
                     malformedRecords("unexpected '[' at offset 8: expected at most 8 levels of nesting")},
        JsonArgument{"LeadingZero", push("[01]"), malformedRecords("unexpected '1' at offset 2: expected ',' or ']'")},
        JsonArgument{"SignAlone", push("[-]"), malformedRecords("unexpected ']' at offset 2: expected a digit")},
        JsonArgument{"FractionWithoutDigits", push("[1.e5]"),
                     malformedRecords("unexpected 'e' at offset 3: expected a digit after '.'")},
        JsonArgument{"ExponentWithoutDigits", push("[1e+]"),
                     malformedRecords("unexpected ']' at offset 4: expected a digit of the exponent")},
        JsonArgument{"CutLiteral", push("[tru]"), malformedRecords("unexpected ']' at offset 4: expected true")},
        JsonArgument{"UnknownEscape", push(R"(["\q"])"),
                     malformedRecords("unexpected 'q' at offset 3: expected an escape: \\\" \\\\ \\/ \\b \\f \\n \\r "
                                      "\\t or \\u and four hexadecimal digits")},
        JsonArgument{"ShortUnicodeEscape", push(R"(["\u12"])"),
                     malformedRecords("unexpected '\"' at offset 6: expected four hexadecimal digits after \\u")},
        JsonArgument{"SecondHalfOfASurrogatePairAlone", push(R"(["\udc00"])"),
                     malformedRecords("unpaired surrogate \\udc00 at offset 2: expected \\ud800 to \\udbff before it")},
        JsonArgument{"FirstHalfOfASurrogatePairAlone", push(R"(["\ud800x"])"),
                     malformedRecords("unexpected 'x' at offset 8: expected \\udc00 to \\udfff after the surrogate "
                                      "\\ud800")},
        JsonArgument{"SurrogateFollowedByAnother", push(R"(["\ud800\u0041"])"),
                     malformedRecords("unpaired surrogate \\ud800 at offset 8: expected \\udc00 to \\udfff after it")},
        JsonArgument{"UnterminatedString", push(R"([{"type)"),
                     malformedRecords("unexpected end of input at offset 7: expected '\"' to end the string")},
        JsonArgument{"AnObjectForTheRecords", push(R"({"type":1})"),
                     "the records must be a JSON array of objects, as '[{\"type\":1,\"value\":1}]'"},
        JsonArgument{"OdometryRecords", {"odometry", "answer", "[{\"value\":1}"},
                     malformedRecords("unexpected end of input at offset 12: expected ',' or ']'")},
        JsonArgument{"UnquotedMemberName", {"trigger", "getNotificationsElements", "{extParams:{}}"},
                     "the arguments are no valid JSON: unexpected 'e' at offset 1: expected a member name in double "
                     "quotes"},
        JsonArgument{"AnArrayForTheArguments", {"trigger", "getNotificationsElements", "[]"},
                     "the arguments must be a JSON object"}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(QevSimCommandLine, TakesEveryFormOfJsonAsTyped) {
    for (const std::string& records :
         {std::string("[]"), std::string(" [ ]\n"), std::string("[[[[[[[[1]]]]]]]]"),
          std::string(R"([{"a":[{}],"b":{"c":null},"d":true,"e":false,"":""}])"),
          std::string("[-0,0.5E+3,1e-400,-12.25e+2,18446744073709551617,0]"),
          std::string(R"(["\"\\\/\b\f\n\r\t\u00e9\uD83D\uDE00\u0000"])"),
          std::string("[\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\x7f\"]"), std::string("[\t1\r\n,\n2]")}) {
        // A failure names the records text that caused it.
        SCOPED_TRACE(records);
        EXPECT_NO_THROW(QevSimCommandLine::parse(push(records)));
    }
}

// The three outcomes of one offer: ok true exits ACCEPTED with no output or error, ok false exits
// REFUSED with the engine's error after "refused: ", and an unparsable reply exits NOT_DELIVERED.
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
    // Each service line pads its name to 24 columns and its offer state to 13 ("not offered" plus
    // two spaces), then lists the fields two spaces apart; a field's states are joined by commas,
    // and an empty list reads "no proxy".
    EXPECT_EQ("CarBody                 offered      doors: subscribed  hatchesAndTraps: pending,subscribed\n"
              "ACC                     not offered  notifications: no proxy\n",
              outcome.output);
}

TEST(QevSimCommandLine, ShowsADataIdentifiersRecordsDecoded) {
    const auto missing = QevSimCommandLine::parse({"did", "0x1183"});
    const std::string zeros(32, '0');
    // Each record is 2 bytes of service id, 16 bytes of address (the 32 zeros) and 2 bytes of
    // port. So 6010 + zeros + 0000 reads as 0x6010 ACC on port 0, and 8001 + zeros + 0102 as
    // 0x8001 on port 258.
    EXPECT_EQ("0x1183 missing services: 2\n"
              "  0x6010 ACC  address " + zeros + "  port 0\n"
              "  0x8001 DiagnosticDataDistribution  address " + zeros + "  port 258\n",
              QevSimCommandLine::interpret(missing, R"({"v":1,"ok":true,"result":{"did":4483,"count":2,"data":"6010)" +
                                                        zeros + "0000" "8001" + zeros + R"(0102"}})")
                  .output);
    const auto errors = QevSimCommandLine::parse({"did", "0x1184"});
    // For 0x1184 a record also carries a 2-byte method, 0001 here; a count of 3 with one record
    // sent prints "(2 more not sent)".
    EXPECT_EQ("0x1184 service methods in error: 3\n"
              "  0x8001 DiagnosticDataDistribution  method 1  address " + zeros + "  port 0\n"
              "  (2 more not sent)\n",
              QevSimCommandLine::interpret(errors, R"({"v":1,"ok":true,"result":{"did":4484,"count":3,"data":"80010001)" +
                                                       zeros + R"(0000"}})")
                  .output);
    // A result without data cannot be decoded, so the exit code is NOT_DELIVERED even though the
    // engine said ok.
    EXPECT_EQ(QevSimCommandLine::NOT_DELIVERED,
              QevSimCommandLine::interpret(errors, R"({"v":1,"ok":true,"result":{"did":4484}})").exitCode);
}

TEST(QevSimCommandLine, ShowsTheListsAndTheRoutinesResult) {
    // List 0 prints as active, 1 as filtered and 2 as history; a list without notificationIds
    // prints "-", and -1 prints with its 32-bit hex form 0xFFFFFFFF.
    const std::string lists = R"([{"listId":0,"notificationIds":[42576,-1]},{"listId":1},{"listId":2,"notificationIds":[42576]}])";
    EXPECT_EQ("active: 42576 (0xA650) -1 (0xFFFFFFFF)  filtered: -  history: 42576 (0xA650)\n",
              QevSimCommandLine::interpret(QevSimCommandLine::parse({"notifications"}),
                                           R"({"v":1,"ok":true,"result":{"lists":)" + lists + "}}")
                  .output);
    // The reply holds only routineStatus, so 32 prints as 0x20; the routine id 0x0318 in the line
    // does not come from the reply.
    EXPECT_EQ("routine 0x0318 status 0x20\n",
              QevSimCommandLine::interpret(QevSimCommandLine::parse({"routine", "results"}),
                                           R"({"v":1,"ok":true,"result":{"routineStatus":32}})")
                  .output);
    // A negative response from the engine exits REFUSED, even for a start the parser accepted.
    const auto refused = QevSimCommandLine::interpret(
        QevSimCommandLine::parse({"routine", "start", "1", "1"}),
        R"({"v":1,"ok":false,"error":"negative response of routine 0x0318: no callback"})");
    EXPECT_EQ(QevSimCommandLine::REFUSED, refused.exitCode);
}

TEST(QevSimCommandLine, ShowsTheEventsOfWhatItFollows) {
    const auto monitors = QevSimCommandLine::parse({"monitors"});
    ASSERT_TRUE(monitors.showEvent);
    // A monitorAction event prints as the monitor followed by the action.
    EXPECT_EQ("8499712 failed\n", QevSimCommandLine::interpretEvent(
                                       monitors, R"({"v":1,"event":"monitorAction","monitor":"8499712","action":"failed"})"));
    // A line that is not an event, such as a plain reply or unparsable text, prints nothing.
    EXPECT_EQ("", QevSimCommandLine::interpretEvent(monitors, R"({"v":1,"ok":true})"));
    EXPECT_EQ("", QevSimCommandLine::interpretEvent(monitors, "garbage"));

    const auto followed = QevSimCommandLine::parse({"notifications", "--follow"});
    // A followed notifications event prints in the same list format as the read's reply.
    EXPECT_EQ("active: -  filtered: -  history: 42576 (0xA650)\n",
              QevSimCommandLine::interpretEvent(
                  followed, R"({"v":1,"event":"notifications","lists":[{"listId":0},{"listId":1},{"listId":2,"notificationIds":[42576]}]})"));
    EXPECT_FALSE(QevSimCommandLine::parse({"notifications"}).showEvent) << "a read follows nothing";
}

}  // namespace
