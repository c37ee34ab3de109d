// The simulation channel's commands that play the diagnostic manager and the
// DiagnosticDataDistribution service, on skeletons of the test's own and the fake distribution
// bus.

#include <ara/com/internal/LocalBus.h>
#include <ara/com/simulation/SimulationProtocol.h>
#include <ara/com/testing/RecordingSink.h>
#include <ara/core/promise.h>
#include <ara/diag/DiagnosticMonitorSkeleton.h>
#include <ara/diag/testing/DiagnosticManager.h>
#include <kpx/services/diag/DataIdentifierSkeletons.h>
#include <kpx/services/diag/RoutineService_OrvantaWarnIDTrigger.h>
#include <kpx/services/diagnosticdatadistribution/DiagnosticDataDistributionProxy.h>
#include <kpx/services/diagnosticdatadistribution/testing/FakeDiagnosticDataDistribution.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ara::diag {
namespace {

using ara::com::simulation::SimulationProtocol;
using ara::com::testing::RecordingSink;
using kpx::services::diagnosticdatadistribution::GetDiagnosticDataValuesOutput;
using kpx::services::diagnosticdatadistribution::proxy::DiagnosticDataDistributionProxy;
using Lines = std::vector<std::string>;

// Gives a future already settled with value, for skeleton methods that answer at once.
template <class T>
ara::core::Future<T> ready(T value) {
    ara::core::Promise<T> promise;
    promise.set_value(std::move(value));
    return promise.get_future();
}

// An already settled future, either a success without value or a failure with a runtime_error. Its
// text is carried by the routine's negative response, as "no callback" in the refused start.
ara::core::Future<void> done(bool success = true) {
    ara::core::Promise<void> promise;
    if (success) {
        promise.set_value();
    } else {
        promise.set_exception(std::make_exception_ptr(std::runtime_error("no callback")));
    }
    return promise.get_future();
}

// A skeleton for data identifier 0x1183 whose Read answers count byte 2 and the record bytes 80 01
// ab; the read command renders these as "8001ab".
class MissingServices final
    : public kpx::services::diag::d_1183::skeleton::DataIdentifier_QEVSomeipDataBusServiceNotAvailableSkeleton {
public:
    MissingServices() : DataIdentifierSkeleton("1", MethodCallProcessingMode::kEvent) {}
    // Withdraws before the derived part is destroyed; the base destructor's second withdraw then
    // finds nothing to remove.
    ~MissingServices() override { StopOfferService(); }
    ara::core::Future<void> Cancel(const MetaInfoType&) override { return done(); }
    ara::core::Future<kpx::services::diag::DataIdentifierReadOutput> Read(const MetaInfoType&) override {
        return ready(kpx::services::diag::DataIdentifierReadOutput{{2}, {0x80, 0x01, 0xAB}});
    }
};

class Routine final : public kpx::services::diag::r_0318::skeleton::RoutineService_OrvantaWarnIDTriggerSkeleton {
public:
    Routine() : RoutineService_OrvantaWarnIDTriggerSkeleton("1", MethodCallProcessingMode::kEvent) {}
    ~Routine() override { StopOfferService(); }
    ara::core::Future<void> Cancel(const MetaInfoType&) override { return done(); }
    ara::core::Future<RequestResultsOutput> RequestResults(const MetaInfoType&) override {
        return ready(RequestResultsOutput{0x20});
    }
    // Records each start's six values. With holding set, the answer stays pending in held until
    // the test settles it. Otherwise it is settled at once, failing when accepting is false.
    ara::core::Future<void> Start(const MetaInfoType&, std::uint16_t id1, std::uint8_t action1, std::uint16_t id2,
                                  std::uint8_t action2, std::uint16_t id3, std::uint8_t action3) override {
        started.push_back({id1, action1, id2, action2, id3, action3});
        if (holding) {
            held.emplace_back();
            return held.back().get_future();
        }
        return done(accepting);
    }
    ara::core::Future<void> Stop(const MetaInfoType&) override {
        ++stopped;
        return done();
    }

    bool accepting = true;
    /// Starts are answered when the test answers their promises.
    bool holding = false;
    // One promise per held start, in order, so held.at(1) belongs to the second start.
    std::vector<ara::core::Promise<void>> held;
    // Each start's values widened to unsigned, in the order id1, action1, id2, action2, id3,
    // action3.
    std::vector<std::vector<unsigned>> started;
    int stopped = 0;
};

class Monitor final : public skeleton::DiagnosticMonitorSkeleton {
public:
    // Never offered by the test: Send records its actions through the registry regardless of any
    // offer.
    Monitor() : DiagnosticMonitorSkeleton("8499712", MethodCallProcessingMode::kEvent) {}
    ~Monitor() override { StopOfferService(); }
    ara::core::Future<void> InitMonitor(InitMonitorReason) override { return done(); }
};

class DiagnosticSimulationCommandsTest : public ::testing::Test {
protected:
    /// The reply of a command that must be accepted: its result, "" for none.
    std::string accepted(const std::string& line) {
        const auto reply = ara::com::testing::replyOnConnection(protocol, sink, line);
        const std::string ok = R"({"v":1,"ok":true)";
        EXPECT_EQ(0u, reply.rfind(ok, 0)) << line << " -> " << reply;
        // Strips the success prefix with its comma and the closing brace.
        // {"v":1,"ok":true,"result":{...}} gives "result":{...}, and a bare success gives "".
        return reply.size() > ok.size() + 1 ? reply.substr(ok.size() + 1, reply.size() - ok.size() - 2) : "";
    }
    /// The reason a command is refused.
    std::string refused(const std::string& line) {
        const auto reply = ara::com::testing::replyOnConnection(protocol, sink, line);
        const std::string refusal = R"({"v":1,"ok":false,"error":")";
        EXPECT_EQ(0u, reply.rfind(refusal, 0)) << line << " -> " << reply;
        // Cuts off the prefix and the closing quote and brace, leaving the reason in its JSON
        // escaping, hence the \" in the expected texts.
        return reply.substr(refusal.size(), reply.size() - refusal.size() - 2);
    }

    testing::DiagnosticManager manager;  // forgets earlier monitor actions
    kpx::services::diagnosticdatadistribution::testing::FakeDiagnosticDataDistribution distribution;
    // Bound to the process's current local bus; the command handlers ignore it and act on the
    // registry and the distribution bus.
    SimulationProtocol protocol{ara::com::internal::LocalBus::current()};
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
};

TEST_F(DiagnosticSimulationCommandsTest, ADataIdentifierIsReadWhileOffered) {
    MissingServices identifier;
    // Refused while not offered, naming the identifier in four hexadecimal digits: 4483 is 0x1183.
    EXPECT_EQ("data identifier 0x1183 is not offered", refused(R"({"cmd":"readDataIdentifier","did":4483})"));
    identifier.OfferService();
    EXPECT_EQ(R"("result":{"did":4483,"count":2,"data":"8001ab"})",
              accepted(R"({"cmd":"readDataIdentifier","did":4483})"));
    // 1090 is 0x0442, which is not a known identifier, so the command is refused before any offer
    // is looked up.
    EXPECT_EQ("unknown data identifier 0x0442 (0x1183, 0x1184 or 0x1185)",
              refused(R"({"cmd":"readDataIdentifier","did":1090})"));
    // 65536 does not fit 16 bits and is refused as the value is read, before the identifier is
    // looked up.
    EXPECT_EQ(R"(\"did\": expected an unsigned 16-bit integer, got 65536)",
              refused(R"({"cmd":"readDataIdentifier","did":65536})"));
}

TEST_F(DiagnosticSimulationCommandsTest, TheRoutineIsStartedWithItsSixValuesStoppedAndAsked) {
    Routine routine;
    EXPECT_EQ("routine 0x0318 is not offered", refused(R"({"cmd":"routineResults"})"));
    routine.OfferService();
    accepted(R"({"cmd":"routineStart","id1":42576,"action1":1,"id2":65535,"action2":0,"id3":41051,"action3":2})");
    accepted(R"({"cmd":"routineStop"})");
    // RequestResults answers 0x20, which the reply shows as 32.
    EXPECT_EQ(R"("result":{"routineStatus":32})", accepted(R"({"cmd":"routineResults"})"));
    EXPECT_EQ((std::vector<std::vector<unsigned>>{{42576, 1, 65535, 0, 41051, 2}}), routine.started);
    EXPECT_EQ(1, routine.stopped);

    routine.accepting = false;
    // A start answered with a failure is refused with the routine's reason after the fixed prefix.
    EXPECT_EQ("negative response of routine 0x0318: no callback",
              refused(R"({"cmd":"routineStart","id1":1,"action1":1,"id2":2,"action2":1,"id3":3,"action3":1})"));
    EXPECT_EQ(R"(\"action3\": expected an unsigned 8-bit integer, got 256)",
              refused(R"({"cmd":"routineStart","id1":1,"action1":1,"id2":2,"action2":1,"id3":3,"action3":256})"));
    EXPECT_EQ(R"(missing key \"id3\")", refused(R"({"cmd":"routineStart","id1":1,"action1":1,"id2":2,"action2":1})"));
    // The two malformed starts are refused before the routine is called, so only two starts were
    // recorded.
    EXPECT_EQ(2u, routine.started.size());
}

// The start's reply waits for the routine's answer without blocking the command: handle returns
// first and the reply line follows on the sink.
TEST_F(DiagnosticSimulationCommandsTest, ARoutineStartIsRepliedWhenTheRoutineAnswersNotWaitedFor) {
    Routine routine;
    routine.OfferService();
    routine.holding = true;
    const std::string start =
        R"({"cmd":"routineStart","id1":42576,"action1":1,"id2":65535,"action2":0,"id3":65535,"action3":0})";
    // The channel's thread serves every connection: the command returns before the answer.
    auto handled = std::async(std::launch::async, [&] { return protocol.handle(start, sink); });
    // The command gets ten seconds to return while the routine's answer is still held.
    const bool returned = handled.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // No reply is written while the start is held.
    EXPECT_TRUE(sink->lines().empty());
    routine.held.at(0).set_value();
    ASSERT_TRUE(returned) << "the command waited for the routine's answer";
    // handle returns an empty string because the reply goes to the sink later.
    EXPECT_EQ("", handled.get());
    EXPECT_EQ(Lines{R"({"v":1,"ok":true})"}, sink->waitForLines(1));

    // The second start also returns at once, and its failure arrives on the sink as the second
    // line.
    EXPECT_EQ("", protocol.handle(start, sink));
    routine.held.at(1).set_exception(std::make_exception_ptr(std::runtime_error("busy")));
    EXPECT_EQ(R"({"v":1,"ok":false,"error":"negative response of routine 0x0318: busy"})", sink->waitForLines(2).at(1));
}

TEST_F(DiagnosticSimulationCommandsTest, AFollowerSeesEveryMonitorActionUntilItsConnectionEnds) {
    Monitor monitor;
    accepted(R"({"cmd":"followMonitorActions"})");
    // Both actions are sent after following began, so each appears as an event line after the
    // success reply.
    monitor.MonitorAction.Send(MonitorActionType::kFailed);
    monitor.MonitorAction.Send(MonitorActionType::kPassed);
    EXPECT_EQ((Lines{R"({"v":1,"ok":true})",
                     R"({"v":1,"event":"monitorAction","monitor":"8499712","action":"failed"})",
                     R"({"v":1,"event":"monitorAction","monitor":"8499712","action":"passed"})"}),
              sink->lines());
    sink->close();
    // Once the connection is closed, this action writes nothing more to it.
    monitor.MonitorAction.Send(MonitorActionType::kFailed);
    EXPECT_EQ(3u, sink->lines().size());
    // Called without a sink, the command is refused because it needs a connection.
    const auto alone = protocol.handle(R"({"cmd":"followMonitorActions"})");
    EXPECT_EQ(R"({"v":1,"ok":false,"error":"command followMonitorActions needs a connection of its own"})", alone);
}

/// The proxy of the fake service's instance and its answers.
struct DistributionClient {
    // A proxy of instance "1" on the current distribution bus, the instance that distributionOffer
    // offers.
    DiagnosticDataDistributionProxy proxy{DiagnosticDataDistributionProxy::HandleType(
        kpx::services::diagnosticdatadistribution::internal::DiagnosticDataDistributionBus::current(),
        ara::com::InstanceIdentifier("1"))};
};

TEST_F(DiagnosticSimulationCommandsTest, TheDistributionServiceIsOfferedPublishesItsHashAndAnswersAsSet) {
    accepted(R"({"cmd":"distributionOffer"})");
    DistributionClient client;
    std::vector<std::optional<std::uint64_t>> hashes;
    std::promise<void> received;
    client.proxy.dataValuesHash.SetReceiveHandler([&] {
        client.proxy.dataValuesHash.Update();
        hashes.push_back(client.proxy.dataValuesHash.GetCachedSamples().front()->front().hashValue);
        received.set_value();
    });
    client.proxy.dataValuesHash.Subscribe(1);
    // 18446744073709551615 is the largest 64-bit value, and it arrives unchanged.
    accepted(R"({"cmd":"distributionHash","records":[{"dataKind":0,"dataVersion":3,"hashValue":18446744073709551615}]})");
    ASSERT_EQ(std::future_status::ready, received.get_future().wait_for(std::chrono::seconds(10)));
    EXPECT_EQ((std::vector<std::optional<std::uint64_t>>{18446744073709551615u}), hashes);

    // Made before any reply is set, and answered once it is.
    auto waiting = client.proxy.getDiagnosticDataValues(0, {0x0442});
    accepted(R"({"cmd":"distributionReply","mode":"answer","data":"02ff"})");
    // A call made after the setting is answered the same way.
    auto later = client.proxy.getDiagnosticDataValues(0, {0x0442});
    EXPECT_EQ((std::vector<std::uint8_t>{0x02, 0xFF}), waiting.get().result.dataValues);
    // Without diagReturnType the answer carries 0.
    EXPECT_EQ(0u, later.get().diagReturnType);

    // Empty data is accepted as zero bytes.
    accepted(R"({"cmd":"distributionReply","mode":"answer","data":"","diagReturnType":4})");
    EXPECT_EQ(4u, client.proxy.getDiagnosticDataValues(0, {0x0442}).get().diagReturnType);
    accepted(R"({"cmd":"distributionReply","mode":"error","text":"not coded yet"})");
    EXPECT_THROW(client.proxy.getDiagnosticDataValues(0, {0x0442}).get(), std::runtime_error);
    accepted(R"({"cmd":"distributionReply","mode":"silent"})");
    // In silent mode the call stays unanswered, which the fake counts.
    client.proxy.getDiagnosticDataValues(0, {0x0442});
    EXPECT_EQ(1u, distribution.unansweredCalls());

    accepted(R"({"cmd":"distributionWithdraw"})");
    client.proxy.dataValuesHash.Unsubscribe();
}

TEST_F(DiagnosticSimulationCommandsTest, FaultyDistributionCommandsAreRefused) {
    // Each line is refused with the reason shown: an unknown member, a value above 64 bits, a
    // record that is not an object, a non-hexadecimal digit, an odd number of digits, data outside
    // answer mode, a control character, and an unknown mode.
    for (const auto& [line, reason] : std::vector<std::pair<std::string, std::string>>{
             {R"({"cmd":"distributionHash","records":[{"hash":1}]})",
              R"(record 0: unknown member \"hash\" (dataKind, dataVersion, hashValue))"},
             {R"({"cmd":"distributionHash","records":[{"hashValue":18446744073709551616}]})",
              R"(record 0: \"hashValue\": expected an unsigned 64-bit integer, got a number out of range or not exactly an integer)"},
             {R"({"cmd":"distributionHash","records":[1]})", "record 0: not an object"},
             {R"({"cmd":"distributionReply","mode":"answer","data":"0x02"})",
              R"(\"data\" must hold pairs of hexadecimal digits)"},
             {R"({"cmd":"distributionReply","mode":"answer","data":"021"})",
              R"(\"data\" must hold 0 to 4096 bytes as pairs of hexadecimal digits)"},
             {R"({"cmd":"distributionReply","mode":"silent","data":"02"})",
              R"(\"data\" belongs to mode \"answer\" only)"},
             {R"({"cmd":"distributionReply","mode":"error","text":"a\nb"})",
              R"(\"text\" must hold 1 to 200 characters and no control character)"},
             {R"({"cmd":"distributionReply","mode":"late"})", R"(unknown mode \"late\" (answer, error or silent))"}}) {
        EXPECT_EQ(reason, refused(line)) << line;
    }
}

}  // namespace
}  // namespace ara::diag
