// The simulation channel's commands, carried out on a fake bus: what each does to the vehicle
// services, and that every faulty command is refused with its reason and changes nothing.

#include <ara/com/internal/ServiceInterface.h>
#include <ara/com/simulation/SimulationProtocol.h>
#include <ara/com/testing/FakeVehicleBus.h>

#include <kpx/services/acc/ACCProxy.h>
#include <kpx/services/carbody/CarBodyProxy.h>
#include <kpx/services/immobilizer/ImmobilizerProxy.h>
#include <kpx/services/odometry/OdometryProxy.h>

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/TextConverter.h>
#include <Poco/UTF16Encoding.h>
#include <Poco/UTF8Encoding.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ara::com::InstanceIdentifier;
using ara::com::internal::FieldChannel;
using ara::com::internal::LocalBus;
using ara::com::internal::PendingGet;
using ara::com::simulation::SimulationProtocol;
using ara::com::testing::FakeVehicleBus;
using ara::com::testing::GetReply;
using Poco::JSON::Object;

namespace carbody = kpx::services::carbody::datatypes;
namespace odometry = kpx::services::odometry::datatypes;

/// The field's value as a Get reads it; null when it has none.
template <class Element>
std::shared_ptr<const std::vector<Element>> valueOf(FieldChannel& channel) {
    // The reply mode is set to answer at once, so the answer callback runs inside requestGet and
    // value is filled before the return; the error callback throws because reaching it would mean
    // that mode did not hold. This leaves the channel in answer-at-once mode.
    std::shared_ptr<const std::vector<Element>> value;
    channel.setGetReply(GetReply::kAnswerAtOnce);
    channel.requestGet(PendingGet{
        [&](const std::shared_ptr<const void>& sample) {
            // The sample arrives type-erased; the caller must name the field's element type, and a
            // null sample stays null after the cast.
            value = std::static_pointer_cast<const std::vector<Element>>(sample);
        },
        [](std::exception_ptr) { throw std::logic_error("a Get answered at once does not fail"); }});
    return value;
}

/// How the field answers a Get now, without changing that: "answered", "failed: <reason>" or
/// "unanswered".
std::string getOutcome(FieldChannel& channel) {
    // If neither callback runs during requestGet, the outcome stays "unanswered".
    std::string outcome = "unanswered";
    channel.requestGet(PendingGet{[&](const std::shared_ptr<const void>&) { outcome = "answered"; },
                                  [&](std::exception_ptr error) {
                                      try {
                                          // Rethrowing is the way to reach the message held in an
                                          // exception_ptr.
                                          std::rethrow_exception(error);
                                      } catch (const std::exception& e) {
                                          outcome = std::string("failed: ") + e.what();
                                      }
                                  }});
    return outcome;
}

// One pump delivers the search's report; an empty list throws, so a test fails at once instead of
// indexing an empty vector.
template <class Proxy>
typename Proxy::HandleType handleOf(FakeVehicleBus& bus) {
    std::vector<typename Proxy::HandleType> found;
    auto search = Proxy::StartFindService([&](auto handles) { found = handles; }, InstanceIdentifier("*"));
    bus.pump();
    Proxy::StopFindService(search);
    if (found.empty()) {
        throw std::logic_error("the service is not offered");
    }
    return found.front();
}

class SimulationProtocolTest : public ::testing::Test {
protected:
    // Every reply must be a single line and a JSON object; extract throws if the reply parses but
    // is not an object.
    Object::Ptr run(const std::string& line) {
        const auto reply = protocol.handle(line);
        EXPECT_EQ(std::string::npos, reply.find('\n'));
        return Poco::JSON::Parser().parse(reply).extract<Object::Ptr>();
    }

    /// Runs a command that must be accepted.
    Object::Ptr accept(const std::string& line) {
        auto reply = run(line);
        // The failure message shows the command and the error it got back.
        EXPECT_TRUE(reply->getValue<bool>("ok")) << line << " -> " << reply->optValue<std::string>("error", "");
        return reply;
    }

    FieldChannel& doors() { return bus.field("CarBody", "doors"); }
    FieldChannel& speeds() { return bus.field("Odometry", "speeds"); }

    // bus is declared first, so it is constructed before protocol reads LocalBus::current().
    FakeVehicleBus bus;
    SimulationProtocol protocol{LocalBus::current()};
};

// Members left out of a record stay absent in the struct: the first record sets three members, the
// second only isWindowNormed, and each is compared with a struct that has exactly those members
// set.
TEST_F(SimulationProtocolTest, APushBecomesTheFieldsCompleteValueMemberByMember) {
    accept(R"({"v":1,"cmd":"push","service":"CarBody","field":"doors","records":[)"
           R"({"type":3,"isDoorOpened":true,"windowOpeningWidth":12.5},{"isWindowNormed":false}]})");
    auto value = valueOf<carbody::DT_doors_struct>(doors());
    ASSERT_TRUE(value);
    ASSERT_EQ(2u, value->size());
    carbody::DT_doors_struct first;
    first.type = static_cast<carbody::DT_CarBody_doors_type>(3);
    first.isDoorOpened = true;
    first.windowOpeningWidth = 12.5f;
    carbody::DT_doors_struct second;
    second.isWindowNormed = false;
    EXPECT_EQ(first, (*value)[0]);
    EXPECT_EQ(second, (*value)[1]);

    // An empty records array gives a present sample with zero elements, not a missing one.
    accept(R"({"cmd":"push","service":"CarBody","field":"doors","records":[]})");
    value = valueOf<carbody::DT_doors_struct>(doors());
    ASSERT_TRUE(value);  // an empty sample, not no sample
    EXPECT_TRUE(value->empty());
}

TEST_F(SimulationProtocolTest, EveryMemberKindOfTheTableConverts) {
    // 4294967295 and 18446744073709551615 are the largest 32- and 64-bit unsigned values; both
    // must reach their members unchanged.
    accept(R"({"cmd":"push","service":"Odometry","field":"speeds","records":[)"
           R"({"type":4294967295,"value":-0.25,"confidence":2.0,"timestamp":18446744073709551615}]})");
    accept(R"({"cmd":"push","service":"Immobilizer","field":"info","records":[{"vehicleIdentificationNumber":"WVWZZZ1JZXW000001"}]})");
    const auto speed = valueOf<odometry::DT_speeds_struct>(speeds());
    ASSERT_TRUE(speed && speed->size() == 1);
    EXPECT_EQ(4294967295u, static_cast<std::uint32_t>(*(*speed)[0].type));
    EXPECT_EQ(-0.25f, *(*speed)[0].value);
    // The literal 2.0 is accepted for an integer member because its value is exactly the integer
    // 2.
    EXPECT_EQ(2u, static_cast<std::uint32_t>(*(*speed)[0].confidence));  // 2.0 is the integer 2
    EXPECT_EQ(18446744073709551615u, *(*speed)[0].timestamp);
    const auto info =
        valueOf<kpx::services::immobilizer::datatypes::DT_info_struct>(bus.field("Immobilizer", "info"));
    ASSERT_TRUE(info && info->size() == 1);
    EXPECT_EQ("WVWZZZ1JZXW000001", *(*info)[0].vehicleIdentificationNumber);
}

TEST_F(SimulationProtocolTest, AnIntegerMemberTakesEveryLiteralWhoseExactValueIsAnIntegerOfItsRange) {
    // Exponent forms are judged by their exact value: 3.0e0 is 3, 0.2e1 is 2, and
    // 1.8446744073709551615e19 is the largest 64-bit unsigned value; value is a float member, so a
    // number above the 64-bit range is taken and rounded to a float.
    accept(R"({"cmd":"push","service":"Odometry","field":"speeds","records":[)"
           R"({"type":3.0e0,"confidence":0.2e1,"timestamp":1.8446744073709551615e19,"value":18446744073709551617}]})");
    const auto speed = valueOf<odometry::DT_speeds_struct>(speeds());
    ASSERT_TRUE(speed && speed->size() == 1);
    EXPECT_EQ(3u, static_cast<std::uint32_t>(*(*speed)[0].type));
    EXPECT_EQ(2u, static_cast<std::uint32_t>(*(*speed)[0].confidence));
    EXPECT_EQ(18446744073709551615u, *(*speed)[0].timestamp);
    EXPECT_EQ(18446744073709551617.0f, *(*speed)[0].value) << "a float member takes any number in its range";
}

/// Whether the text is valid UTF-8, as a JSON reader checks it.
bool isUtf8(const std::string& text) {
    // Poco's TextConverter returns the number of errors while converting, so zero means every byte
    // sequence decoded as UTF-8.
    Poco::UTF8Encoding utf8;
    Poco::UTF16Encoding utf16;
    std::string converted;
    return Poco::TextConverter(utf8, utf16).convert(text, converted) == 0;
}

// A reply is JSON text whatever came in: no byte of a line that is not UTF-8, and no half of a
// character the parser's message quotes, comes back.
TEST_F(SimulationProtocolTest, EveryReplyIsUtf8AndOneLine) {
    // The inputs place unusual bytes in different spots: bare, inside a string value, as the id,
    // outside quotes and as a service name.
    for (const auto& line : {std::string("\xff"), std::string(R"({"cmd":"\x80"})"),
                           std::string(R"({"id":"\xc3","cmd":"status"})"),
                           std::string("{\"cmd\": \xc3\xa9}"), std::string("{\"cmd\": \xe2\x80\xae}"),
                           std::string(R"({"cmd":"offer","service":"\xed\xa0\x80"})"),
                           std::string(R"({"cmd":"offer","service":"\xc0\xaf"})")}) {
        // Whatever the parser's message quotes, the reply must stay UTF-8, one line, and refused.
        const auto reply = protocol.handle(line);
        EXPECT_TRUE(isUtf8(reply)) << reply;
        EXPECT_EQ(std::string::npos, reply.find('\n'));
        EXPECT_FALSE(Poco::JSON::Parser().parse(reply).extract<Object::Ptr>()->getValue<bool>("ok")) << reply;
    }
    // A command line that is not UTF-8 is refused with a fixed message, and its id is not echoed
    // back.
    EXPECT_EQ(R"({"v":1,"ok":false,"error":"a command line must be UTF-8 text"})", protocol.handle("{\"id\":\"\xff\"}"));
    // Valid text is echoed as it came.
    EXPECT_EQ("{\"v\":1,\"ok\":false,\"error\":\"unknown service \\\"\xce\xa9\\\"\"}",
              protocol.handle("{\"cmd\":\"offer\",\"service\":\"\xce\xa9\"}"));
}

TEST_F(SimulationProtocolTest, OfferAndWithdrawOneServiceOrAll) {
    accept(R"({"cmd":"offer","service":"CarBody"})");
    // Offering one service gives it one instance and leaves the others unoffered.
    EXPECT_EQ(1u, bus.bus().offeredInstances("CarBody").size());
    EXPECT_TRUE(bus.bus().offeredInstances("ACC").empty());
    accept(R"({"cmd":"offer","all":true})");
    // "all" offers one instance of every known service interface.
    for (const auto& service : ara::com::internal::knownServiceInterfaces()) {
        EXPECT_EQ(1u, bus.bus().offeredInstances(service.name).size()) << service.name;
    }
    accept(R"({"cmd":"withdraw","service":"ACC"})");
    EXPECT_TRUE(bus.bus().offeredInstances("ACC").empty());
    accept(R"({"cmd":"withdraw","all":true})");
    EXPECT_TRUE(bus.bus().offeredInstances("CarBody").empty());
}

TEST_F(SimulationProtocolTest, StatusShowsTheOfferedServicesAndEachProxyFieldsSubscription) {
    accept(R"({"cmd":"offer","service":"ACC"})");
    // The proxy's subscription is what status reports for the field.
    kpx::services::acc::proxy::ACCProxy proxy(handleOf<kpx::services::acc::proxy::ACCProxy>(bus));
    proxy.notifications.Subscribe(1);
    const auto status = protocol.handle(R"({"cmd":"status"})");
    // rfind with position 0 returns 0 only when the status begins with the given text, so this is
    // a prefix check: services come in a fixed order starting with ACC and Airbag, and a field
    // without a subscribing proxy has an empty list.
    EXPECT_EQ(0u, status.rfind(R"({"v":1,"ok":true,"result":{"services":[)"
                               R"({"name":"ACC","offered":true,"fields":[{"name":"notifications","subscriptions":["subscribed"]}]},)"
                               R"({"name":"Airbag","offered":false,"fields":[{"name":"notifications","subscriptions":[]}]},)",
                               0))
        << status;
    // Status lists every known service interface, offered or not.
    EXPECT_EQ(ara::com::internal::knownServiceInterfaces().size(),
              run(R"({"cmd":"status"})")->getObject("result")->getArray("services")->size());

    // After withdrawal the service shows as not offered and the proxy's subscription as pending.
    accept(R"({"cmd":"withdraw","service":"ACC"})");
    EXPECT_NE(std::string::npos, protocol.handle(R"({"cmd":"status"})")
                                     .find(R"({"name":"ACC","offered":false,"fields":[{"name":"notifications","subscriptions":["pending"]}]})"));
}

TEST_F(SimulationProtocolTest, AGetIsAnsweredAsTheLastReplyModeSaysForEveryLaterPoll) {
    using kpx::services::odometry::proxy::OdometryProxy;
    accept(R"({"cmd":"offer","service":"Odometry"})");
    OdometryProxy proxy(handleOf<OdometryProxy>(bus));
    // The answer mode holds the records that each later Get receives.
    accept(R"({"cmd":"getReply","service":"Odometry","field":"speeds","mode":"answer","records":[{"value":27.5}]})");
    // Two polls show the mode stays in force after the first answer.
    for (int poll = 0; poll < 2; ++poll) {
        auto answer = proxy.speeds.Get();
        // In this mode the answer comes at pump, not inside Get.
        EXPECT_FALSE(answer.is_ready());  // answered later, on the platform's thread
        bus.pump();
        ASSERT_TRUE(answer.is_ready());
        const auto value = answer.get();
        ASSERT_EQ(1u, value.size());
        EXPECT_EQ(27.5f, *value[0].value);
    }

    // The error text becomes the message of the runtime_error each later Get fails with.
    accept(R"({"cmd":"getReply","service":"Odometry","field":"speeds","mode":"error","text":"speed sensor unplugged"})");
    for (int poll = 0; poll < 2; ++poll) {
        auto failed = proxy.speeds.Get();
        bus.pump();
        ASSERT_TRUE(failed.is_ready());
        try {
            failed.get();
            ADD_FAILURE() << "the Get did not fail";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ("speed sensor unplugged", error.what());
        }
    }

    // Silent mode never answers, and the Get is not kept as pending either.
    accept(R"({"cmd":"getReply","service":"Odometry","field":"speeds","mode":"silent"})");
    auto unanswered = proxy.speeds.Get();
    bus.pump();
    EXPECT_FALSE(unanswered.is_ready());
    EXPECT_EQ(0u, speeds().pendingGets());  // nothing piles up while the field is silent
}

TEST_F(SimulationProtocolTest, TheReplyCarriesTheVersionAndTheRequestsId) {
    // The reply echoes the version and the id as given, string or number, on success and on
    // refusal alike.
    EXPECT_EQ(R"({"v":1,"id":"a-7","ok":true})", protocol.handle(R"({"v":1,"id":"a-7","cmd":"offer","service":"ACC"})"));
    EXPECT_EQ(R"({"v":1,"id":3,"ok":false,"error":"unknown command \"call\""})",
              protocol.handle(R"({"id":3,"cmd":"call"})"));
}

// One refused command: name is the test name, line the command text, error the expected start of
// the reply's error message.
struct Refused {
    const char* name;
    const char* line;
    const char* error;
};

class RefusedCommand : public SimulationProtocolTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedCommand, GetsItsReasonAndChangesNothing) {
    // The doors value and the speeds reply mode are set first so the test can show the refused
    // command left both as they were.
    accept(R"({"cmd":"push","service":"CarBody","field":"doors","records":[{"type":1}]})");
    accept(R"({"cmd":"getReply","service":"Odometry","field":"speeds","mode":"error","text":"kept"})");
    const auto before = valueOf<carbody::DT_doors_struct>(doors());

    const auto reply = run(GetParam().line);
    EXPECT_FALSE(reply->getValue<bool>("ok"));
    const auto error = reply->getValue<std::string>("error");
    // A prefix check, so messages that go on with parser details, such as those after "malformed
    // JSON: ", still match.
    EXPECT_EQ(0u, error.rfind(GetParam().error, 0)) << error;

    EXPECT_EQ(*before, *valueOf<carbody::DT_doors_struct>(doors()));
    EXPECT_EQ("failed: kept", getOutcome(speeds()));
    // No service may be offered afterwards, including by a refused offer.
    for (const auto& service : ara::com::internal::knownServiceInterfaces()) {
        EXPECT_TRUE(bus.bus().offeredInstances(service.name).empty()) << service.name;
    }
}

// DOORS holds the keys shared by every doors push; INEXACT and DOORS_TYPE are shared message
// parts, undefined again after the list.
#define DOORS R"("cmd":"push","service":"CarBody","field":"doors",)"
#define INEXACT "a number out of range or not exactly an integer"
#define DOORS_TYPE "CarBody/doors record 0 member \"type\": expected an unsigned 32-bit integer, got "
// 4294967296 is one past the largest 32-bit unsigned value and is quoted back as given; numbers
// the parser cannot hold exactly, beyond the 64-bit range, below the signed 64-bit range,
// underflowing or too close to 1, get the INEXACT text instead. 25e-1 is quoted as 2.5, 1e40 as
// 1e+40, and too deep a nesting is refused by the parser as malformed JSON.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCommand,
    ::testing::Values(
        Refused{"NotJson", R"({"cmd":"offer")", "malformed JSON: "},
        Refused{"NotAnObject", R"(["offer","ACC"])", "a command is a JSON object"},
        Refused{"NoCommand", R"({"service":"ACC"})", "missing key \"cmd\""},
        Refused{"UnknownCommand", R"({"cmd":"reboot"})", "unknown command \"reboot\""},
        Refused{"UnknownKey", R"({"cmd":"offer","service":"ACC","path":"/etc"})",
                "unknown key \"path\" for command \"offer\""},
        Refused{"LaterVersion", R"({"v":2,"cmd":"status"})", "unsupported protocol version 2 (this engine speaks 1)"},
        Refused{"UnknownService", R"({"cmd":"offer","service":"Warp"})", "unknown service \"Warp\""},
        Refused{"ServiceAndAll", R"({"cmd":"offer","service":"ACC","all":true})",
                "give either \"service\" or \"all\": true"},
        Refused{"AllFalse", R"({"cmd":"offer","all":false})", "\"all\" must be true"},
        Refused{"UnknownField", R"({"cmd":"push","service":"CarBody","field":"roof","records":[]})",
                "unknown field \"roof\" of CarBody"},
        Refused{"RecordsNotArray", "{" DOORS R"("records":{"type":1}})", "\"records\" must be an array"},
        Refused{"RecordNotObject", "{" DOORS R"("records":[{"type":2},7]})",
                "CarBody/doors record 1: not an object"},
        Refused{"UnknownMember", "{" DOORS R"("records":[{"tpye":2}]})",
                "CarBody/doors record 0: unknown member \"tpye\""},
        Refused{"NullMember", "{" DOORS R"("records":[{"type":null}]})",
                "CarBody/doors record 0 member \"type\": null is no value; leave the member out to make it absent"},
        Refused{"NumberForBool", "{" DOORS R"("records":[{"isDoorOpened":1}]})",
                "CarBody/doors record 0 member \"isDoorOpened\": expected true or false, got 1"},
        Refused{"BoolForEnum", "{" DOORS R"("records":[{"type":true}]})",
                "CarBody/doors record 0 member \"type\": expected an unsigned 32-bit integer, got true"},
        Refused{"FractionForInteger", "{" DOORS R"("records":[{"type":1.5}]})",
                "CarBody/doors record 0 member \"type\": expected an unsigned 32-bit integer, got 1.5"},
        Refused{"NegativeForUnsigned", "{" DOORS R"("records":[{"type":-1}]})",
                "CarBody/doors record 0 member \"type\": expected an unsigned 32-bit integer, got -1"},
        Refused{"TooBigForU32", "{" DOORS R"("records":[{"type":4294967296}]})",
                "CarBody/doors record 0 member \"type\": expected an unsigned 32-bit integer, got 4294967296"},
        // The parser wraps 2^64 .. 2^64 + 3 to 0 .. 3 and rounds these to 0 and 1.
        Refused{"TwoToThe64ForU64", R"({"cmd":"push","service":"Odometry","field":"speeds",)"
                                    R"("records":[{"timestamp":18446744073709551616}]})",
                "Odometry/speeds record 0 member \"timestamp\": expected an unsigned 64-bit integer, got " INEXACT},
        Refused{"TwoToThe64PlusOneForU32", R"({"cmd":"push","service":"EmergencyAssist","field":"notifications",)"
                                           R"("records":[{"type":1,"value":18446744073709551617}]})",
                "EmergencyAssist/notifications record 0 member \"value\": expected an unsigned 32-bit integer, got "
                INEXACT},
        Refused{"TwoToThe64PlusThree", "{" DOORS R"("records":[{"type":18446744073709551619}]})",
                DOORS_TYPE INEXACT},
        Refused{"BelowTheSigned64BitRange", "{" DOORS R"("records":[{"type":-9223372036854775809}]})",
                DOORS_TYPE INEXACT},
        Refused{"UnderflowForInteger", "{" DOORS R"("records":[{"type":1e-400}]})",
                DOORS_TYPE INEXACT},
        Refused{"NearlyOneForInteger", "{" DOORS R"("records":[{"type":0.99999999999999999999}]})",
                DOORS_TYPE INEXACT},
        Refused{"NotQuiteAnIntegerInExponentForm", "{" DOORS R"("records":[{"type":25e-1}]})",
                "CarBody/doors record 0 member \"type\": expected an unsigned 32-bit integer, got 2.5"},
        Refused{"TooBigForU8", R"({"cmd":"push","service":"BasicNotification","field":"trailerNotifications",)"
                               R"("records":[{"value":256}]})",
                "BasicNotification/trailerNotifications record 0 member \"value\": expected an unsigned 8-bit "
                "integer, got 256"},
        Refused{"StringForFloat", "{" DOORS R"("records":[{"windowOpeningWidth":"wide"}]})",
                "CarBody/doors record 0 member \"windowOpeningWidth\": expected a number, got a string"},
        Refused{"FloatOutOfRange", "{" DOORS R"("records":[{"windowOpeningWidth":1e40}]})",
                "CarBody/doors record 0 member \"windowOpeningWidth\": expected a number in the range of a 32-bit "
                "float, got 1e+40"},
        Refused{"ControlCharacterInString", R"({"cmd":"push","service":"Immobilizer","field":"info",)"
                                            R"("records":[{"vehicleIdentificationNumber":"A\nB"}]})",
                "Immobilizer/info record 0 member \"vehicleIdentificationNumber\": a string with a control character"},
        Refused{"BadRecordAfterGoodOnes", "{" DOORS R"("records":[{"type":2},{"type":3},{"type":"x"}]})",
                "CarBody/doors record 2 member \"type\": expected an unsigned 32-bit integer, got a string"},
        Refused{"TooDeep", "{" DOORS R"("records":[{"type":[[[[[[[[1]]]]]]]]}]})", "malformed JSON: "},
        Refused{"UnknownMode", R"({"cmd":"getReply","service":"Odometry","field":"speeds","mode":"late"})",
                "unknown mode \"late\" (answer, error or silent)"},
        Refused{"RecordsWithSilent",
                R"({"cmd":"getReply","service":"Odometry","field":"speeds","mode":"silent","records":[]})",
                "\"records\" belongs to mode \"answer\" only"},
        Refused{"MultiLineErrorText",
                R"({"cmd":"getReply","service":"Odometry","field":"speeds","mode":"error","text":"a\nb"})",
                "\"text\" must not hold control characters"},
        Refused{"AnswerWithBadRecords",
                R"({"cmd":"getReply","service":"Odometry","field":"speeds","mode":"answer","records":[{"speed":1}]})",
                "Odometry/speeds record 0: unknown member \"speed\""}),
    [](const auto& tested) { return std::string(tested.param.name); });
#undef DOORS
#undef INEXACT
#undef DOORS_TYPE

}  // namespace
