/*
 * Drives the diagnostic data distribution client against a fake service, a manual timer manager
 * and a log capture, and checks what the client reports through its callbacks and logs. The
 * fixture routes the timeout, error, implausible and coding callbacks into one trace. It sets a
 * 2000 ms general and a 5000 ms initial service timeout, then initializes and starts the client.
 * Tests offer the service, publish adaptation hashes, and then answer, fail or leave unanswered
 * the coding read each hash change causes. Timeouts fire only when a test advances the timers, so
 * the order of advances and answers decides which path a read takes.
 */
#include "DiagnosisModule/service/DiagnosticDataDistribution/DiagnosticDataDistributionServiceAraImpl.h"

#include "ConditionCheckerModule/testsupport/CallTrace.h"

#include <ara/log/LogCapture.h>
#include <kpx/services/diagnosticdatadistribution/testing/FakeDiagnosticDataDistribution.h>
#include <tq/testing/ManualTimerManager.h>
#include <tq/testing/TestLogging.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qev::diag {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using kpx::services::diagnosticdatadistribution::testing::FakeDiagnosticDataDistribution;

// Prints an invalid transaction id as INVALID_ID, the same text the client's logs use, so trace
// lines and log lines read alike.
std::string tid(const tq::TransactionId& id) {
    return id.isValid() ? std::to_string(id.getValue()) : std::string("INVALID_ID");
}

/// The client on the fake distribution service and a manual clock; its reports go into one
/// trace: "timeout <kind>", "error m<method> s<status> <tid>", "implausible m<method>
/// s<status> <tid>", "coded <0|1>".
class DiagnosticDataDistributionClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        client->setLogger(tq::testing::makeLogger("DIAG"));
        client->setTimerManager(timers);
        client->setGeneralServiceTimeout(2000);
        client->setInitialServiceTimeout(5000);
        client->setTimeoutCallback([this](const tq::ServiceTimeoutEvent& event) {
            // Every timeout in these tests must name service 0x8001.
            EXPECT_EQ(event.serviceId, 0x8001);
            trace.add("timeout " + std::to_string(static_cast<int>(event.timeout)));
        });
        client->setErrorCallback([this](const tq::TransactionId& id, const tq::ServiceErrorEvent& event) {
            trace.add("error m" + std::to_string(event.methodId) + " s" + std::to_string(static_cast<int>(event.status)) +
                      " " + tid(id));
        });
        client->setImplausibleCallback([this](const tq::TransactionId& id, const tq::ServiceImplausibleEvent& event) {
            trace.add("implausible m" + std::to_string(event.methodId) + " s" +
                      std::to_string(static_cast<int>(event.status)) + " " + tid(id));
        });
        client->setSwcCodedCallback([this](bool coded) { trace.add(coded ? "coded 1" : "coded 0"); });
        // An ASSERT in SetUp stops the test if initialize or start fails.
        ASSERT_TRUE(client->initialize());
        ASSERT_TRUE(client->start());
    }

    void TearDown() override {
        client->stop();
        client->shutdown();
        // Waits until the fake has no pending work before the members are destroyed.
        service.waitIdle();
    }

    /// The service offered and found: the client holds its proxy and has subscribed.
    void offerAndFind() {
        service.offer();
        // Being found is reported as timeout kind 3. Once the fake is idle, the trace is emptied
        // so tests see only what follows.
        ASSERT_TRUE(trace.waitFor("timeout 3"));
        ASSERT_TRUE(service.waitIdle());
        trace.clear();
    }

    /// A changed adaptation hash, and the read of the coding it causes, supervised from then on.
    void hashChangesTo(std::uint64_t hash, std::size_t callsBefore = 0) {
        // The read this change causes is awaited as call and log count callsBefore + 1, so a test
        // that already caused reads passes how many. rfind at position 0 tests whether the log
        // text starts with the prefix.
        service.publishAdaptationHash(hash);
        ASSERT_TRUE(service.waitForCalls(callsBefore + 1));
        ASSERT_TRUE(capture.waitForCount(
            [](const ara::log::LogRecord& record) {
                return record.text.rfind("Request started: DiagnosticDataDistribution/GetDiagnosticDataValues", 0) == 0;
            },
            callsBefore + 1));
    }

    // Declared first, so it is built before and destroyed after the service and the client whose
    // logs it collects.
    ara::log::LogCapture capture;
    FakeDiagnosticDataDistribution service;
    std::shared_ptr<tq::testing::ManualTimerManager> timers = std::make_shared<tq::testing::ManualTimerManager>();
    std::shared_ptr<DiagnosticDataDistributionServiceAraImpl> client =
        std::make_shared<DiagnosticDataDistributionServiceAraImpl>();
    qev::testing::CallTrace trace;
};

TEST_F(DiagnosticDataDistributionClientTest, AChangedAdaptationHashReadsTheCodingIdentifier) {
    offerAndFind();
    hashChangesTo(17);
    const auto calls = service.calls();
    // The read asks, with argument 0, for the single identifier 0x0442.
    EXPECT_EQ(calls.front().argument, 0u);
    EXPECT_EQ(calls.front().ids, (std::vector<std::uint64_t>{0x0442}));
    // The request carries no transaction id.
    EXPECT_TRUE(capture.waitForText("Request started: DiagnosticDataDistribution/GetDiagnosticDataValues, tid: INVALID_ID"));

    ASSERT_TRUE(service.answer({0x01}));
    ASSERT_TRUE(trace.waitFor("coded 0"));
    ASSERT_TRUE(service.waitIdle());
    EXPECT_FALSE(client->isSwcCoded());
    // The coding starts as true, so the answer 0x01, whose bit 1 is clear, is the one change
    // reported.
    EXPECT_EQ(trace.lines(), (Lines{"coded 0"})) << "no state left its initial value";

    // Publishing the hash that was already read causes no second read.
    service.publishAdaptationHash(17);
    ASSERT_TRUE(capture.waitForText(
        "Update discarded: DiagnosticDataDistribution/DataValuesHash/hashValue has not changed: 17"));
    EXPECT_EQ(service.calls().size(), 1u);
}

TEST_F(DiagnosticDataDistributionClientTest, AFirstHashOfZeroIsNoChange) {
    offerAndFind();
    // A first hash of 0 matches the starting hash, so no read is made and the coding keeps its
    // starting value, true.
    service.publishAdaptationHash(0);
    ASSERT_TRUE(capture.waitForText(
        "Update discarded: DiagnosticDataDistribution/DataValuesHash/hashValue has not changed: 0"));
    EXPECT_TRUE(service.calls().empty());
    EXPECT_TRUE(client->isSwcCoded());
}

struct CodingCase {
    std::uint8_t firstByte;
    bool coded;
};

class CodingByte : public DiagnosticDataDistributionClientTest, public ::testing::WithParamInterface<CodingCase> {};

TEST_P(CodingByte, BitOneOfTheFirstByteIsTheCodingAndOnlyAChangeIsReported) {
    offerAndFind();
    hashChangesTo(1);
    // The second byte, 0xFF, never matters. For example, 0xFD has every bit set except bit 1 and
    // counts as not coded.
    ASSERT_TRUE(service.answer({GetParam().firstByte, 0xFF}));
    ASSERT_TRUE(service.waitIdle());
    EXPECT_EQ(client->isSwcCoded(), GetParam().coded);
    // Only a change from the starting true is reported, so coded answers leave the trace empty.
    EXPECT_EQ(trace.lines(), GetParam().coded ? Lines{} : Lines{"coded 0"});
}

INSTANTIATE_TEST_SUITE_P(FirstBytes, CodingByte,
                         ::testing::Values(CodingCase{0x02, true}, CodingCase{0x03, true}, CodingCase{0x00, false},
                                           CodingCase{0x01, false}, CodingCase{0xFD, false}));

TEST_F(DiagnosticDataDistributionClientTest, AHashWithoutAdaptationValueIsImplausibleOnEveryUpdate) {
    offerAndFind();
    kpx::services::diagnosticdatadistribution::datatypes::DT_dataValuesHash_struct entry;
    entry.dataKind = kpx::services::diagnosticdatadistribution::datatypes::DT_dataKind::ADAPTATION;
    // An ADAPTATION entry without a hash value is implausible for method 2 with status 2, and it
    // is reported again on each update, not only once.
    service.publish({entry});
    ASSERT_TRUE(trace.waitForCount(1));
    service.publish({entry});
    ASSERT_TRUE(trace.waitForCount(2));
    // An entry of another kind, even one with a hash, gives no adaptation hash and is implausible
    // too.
    entry.dataKind = static_cast<kpx::services::diagnosticdatadistribution::datatypes::DT_dataKind>(3);
    entry.hashValue = 5;
    service.publish({entry});
    ASSERT_TRUE(trace.waitForCount(3));
    EXPECT_EQ(trace.lines(), (Lines{"implausible m2 s2 INVALID_ID", "implausible m2 s2 INVALID_ID",
                                    "implausible m2 s2 INVALID_ID"}));
    EXPECT_TRUE(capture.contains("DiagnosticDataDistribution/DataValuesHash has no optional hash value for "
                                 "ADAPTATION set!"));
    EXPECT_TRUE(capture.contains("DiagnosticDataDistribution/DataValuesHash no hash value for ADAPTATION found!"));

    // A valid adaptation hash, even the unchanged 0, ends the implausibility with status 3, which
    // prints as NOT_IMPLAUSIBLE.
    service.publishAdaptationHash(0);
    ASSERT_TRUE(trace.waitForCount(4));
    EXPECT_EQ(trace.lines().back(), "implausible m2 s3 INVALID_ID");
}

TEST_F(DiagnosticDataDistributionClientTest, AnUnansweredReadIsAnErrorAndItsLateAnswerIsDropped) {
    offerAndFind();
    hashChangesTo(9);
    // The read is supervised for 10000 ms, and 1 ms short of that nothing is reported.
    timers->advance(9999ms);
    EXPECT_TRUE(trace.lines().empty());
    timers->advance(1ms);
    // The read timeout reports an error with status 2 for method 1.
    EXPECT_EQ(trace.lines(), (Lines{"error m1 s2 INVALID_ID"}));
    EXPECT_TRUE(capture.contains("Timeout: DiagnosticDataDistribution/GetDiagnosticDataValues, tid: INVALID_ID"));

    ASSERT_TRUE(service.answer({0x00}));
    ASSERT_TRUE(capture.waitForText("Response after timeout: DiagnosticDataDistribution/GetDiagnosticDataValues, "
                                    "tid: INVALID_ID Response dropped!"));
    // The late answer 0x00 would mean not coded, but it is dropped, so the coding stays true.
    EXPECT_TRUE(client->isSwcCoded());
    timers->advance(1ms);
    // Dropping the late answer clears no error and starts no further timeout.
    EXPECT_EQ(trace.lines(), (Lines{"error m1 s2 INVALID_ID"}));
}

// A failed read is an error until a read succeeds: the answer that refuses the read is not
// followed by "no error", and every failure is reported again.
TEST_F(DiagnosticDataDistributionClientTest, FailedReadsAreErrorsUntilAReadSucceedsAndKeepTheCoding) {
    offerAndFind();
    hashChangesTo(1);
    // Return type 4 refuses the read, and its data is discarded.
    ASSERT_TRUE(service.answer({0x00}, 4));
    ASSERT_TRUE(trace.waitForCount(1));
    ASSERT_TRUE(service.waitIdle());
    EXPECT_EQ(trace.lines(), (Lines{"error m1 s2 INVALID_ID"}));
    EXPECT_TRUE(capture.contains("Result discarded: DiagnosticDataDistribution/getDiagnosticDataValues diagReturnType: 4"));

    hashChangesTo(2, 1);
    // This read fails with an exception and is reported as an error again, although the status did
    // not change.
    ASSERT_TRUE(service.fail(std::make_exception_ptr(std::runtime_error("no route"))));
    ASSERT_TRUE(trace.waitForCount(2));
    ASSERT_TRUE(service.waitIdle());
    EXPECT_EQ(trace.lines(), (Lines{"error m1 s2 INVALID_ID", "error m1 s2 INVALID_ID"}));
    EXPECT_TRUE(capture.waitForText(
        "Response error: DiagnosticDataDistribution/GetDiagnosticDataValues, tid: INVALID_ID : no route"));
    EXPECT_TRUE(client->isSwcCoded());

    // No supervised read is open, so advancing the timers only logs that nothing timed out.
    timers->advance(10000ms);
    EXPECT_TRUE(capture.contains("No timeout: DiagnosticDataDistribution/GetDiagnosticDataValues, tid: INVALID_ID"));

    hashChangesTo(3, 2);
    ASSERT_TRUE(service.answer({0x02}));
    ASSERT_TRUE(trace.waitForCount(3));
    ASSERT_TRUE(service.waitIdle());
    // Only a successful read reports status 3 and ends the error. The coding stays true because
    // 0x02 has bit 1 set.
    EXPECT_EQ(trace.lines().back(), "error m1 s3 INVALID_ID");
    EXPECT_TRUE(client->isSwcCoded());
}

// A read that did not give the coding is made again at the next hash notification, also when
// the hash is the one already seen; a read that gave it is not.
struct FailedRead {
    const char* name;
    // Makes the pending read fail; the timer argument lets a case let the read run out of time.
    std::function<void(FakeDiagnosticDataDistribution&, tq::testing::ManualTimerManager&)> fail;
};

// Names each case in gtest output by its name field.
void PrintTo(const FailedRead& read, std::ostream* out) { *out << read.name; }

class FailedCodingRead : public DiagnosticDataDistributionClientTest,
                         public ::testing::WithParamInterface<FailedRead> {};

TEST_P(FailedCodingRead, IsRetriedAtTheNextHashNotification) {
    offerAndFind();
    hashChangesTo(7);
    GetParam().fail(service, *timers);
    ASSERT_TRUE(trace.waitForCount(1));
    ASSERT_TRUE(service.waitIdle());

    // The same hash 7 triggers a second read because the first read did not deliver the coding.
    hashChangesTo(7, 1);
    ASSERT_TRUE(service.answer({0x00}));
    ASSERT_TRUE(trace.waitFor("coded 0"));
    ASSERT_TRUE(service.waitIdle());

    // After a read that delivered the coding, the unchanged hash is discarded and the call count
    // stays at two.
    service.publishAdaptationHash(7);
    ASSERT_TRUE(capture.waitForText(
        "Update discarded: DiagnosticDataDistribution/DataValuesHash/hashValue has not changed: 7"));
    EXPECT_EQ(service.calls().size(), 2u);
}

// Each case ends the read without the coding in its own way, and each test name takes the case
// name as its suffix.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailedCodingRead,
    ::testing::Values(
        FailedRead{"ReturnType", [](auto& service, auto&) { ASSERT_TRUE(service.answer({0x02}, 4)); }},
        FailedRead{"CallFails",
                   [](auto& service, auto&) {
                       ASSERT_TRUE(service.fail(std::make_exception_ptr(std::runtime_error("no route"))));
                   }},
        FailedRead{"NoData", [](auto& service, auto&) { ASSERT_TRUE(service.answer({})); }},
        FailedRead{"NoAnswer",
                   [](auto& service, auto& timers) {
                       // 10000 ms is the read's supervision time, so the read has already timed
                       // out here.
                       timers.advance(10000ms);
                       ASSERT_TRUE(service.answer({0x02}));  // too late: dropped
                   }}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(DiagnosticDataDistributionClientTest, ACaughtExceptionNamesItsSourceRelativeToTheRepository) {
    // A throwing callback makes the client's exception handling log the error and the throwing
    // source file.
    client->setImplausibleCallback([](const tq::TransactionId&, const tq::ServiceImplausibleEvent&) {
        throw std::runtime_error("queue gone");
    });
    offerAndFind();
    // Publishing a default entry leads to the implausible callback, which throws.
    service.publish({kpx::services::diagnosticdatadistribution::datatypes::DT_dataValuesHash_struct{}});
    const std::string caught = "Caught exception: queue gone File:"
                               "src/DiagnosisModule/service/DiagnosticDataDistribution/"
                               "DiagnosticDataDistributionServiceAraImpl.cpp Line:";
    // On failure, prints every captured log text.
    EXPECT_TRUE(capture.waitFor(
        [&](const ara::log::LogRecord& record) { return record.text.rfind(caught, 0) == 0; }))
        << ::testing::PrintToString(capture.texts());
}

TEST_F(DiagnosticDataDistributionClientTest, AnAnswerWithoutDataIsImplausible) {
    offerAndFind();
    hashChangesTo(1);
    ASSERT_TRUE(service.answer({}));
    ASSERT_TRUE(trace.waitForCount(1));
    ASSERT_TRUE(service.waitIdle());
    EXPECT_EQ(trace.lines(), (Lines{"implausible m1 s2 INVALID_ID"}));
    EXPECT_TRUE(capture.contains("Result discarded: Result array for DID 1090 too short: 0"));
}

TEST_F(DiagnosticDataDistributionClientTest, AMissingServiceTimesOutWithEveryMethodWithoutInformation) {
    // With no offer, reaching the 5000 ms initial timeout first reports each of methods 0 to 2
    // with status 1 as an error, then as implausible, and the timeout itself last.
    timers->advance(5000ms);
    EXPECT_EQ(trace.lines(),
              (Lines{"error m0 s1 INVALID_ID", "error m1 s1 INVALID_ID", "error m2 s1 INVALID_ID",
                     "implausible m0 s1 INVALID_ID", "implausible m1 s1 INVALID_ID", "implausible m2 s1 INVALID_ID",
                     "timeout 1"}));
}

TEST_F(DiagnosticDataDistributionClientTest, AServiceThatGoesAwayLosesItsProxyAndTimesOutAgain) {
    offerAndFind();
    // Once the service is found, reaching the initial timeout reports nothing.
    timers->advance(5000ms);
    EXPECT_TRUE(trace.lines().empty()) << "the initial supervision stopped when the service was found";

    service.withdraw();
    ASSERT_TRUE(capture.waitForText("Service handles gone: DiagnosticDataDistribution"));
    ASSERT_TRUE(service.waitIdle());
    // Without handles, the 2000 ms general timeout runs from the withdrawal and reports kind 2.
    timers->advance(2000ms);
    EXPECT_EQ(trace.lines().back(), "timeout 2");
    // With the proxy gone, the request is logged and dropped, and the fake sees no call.
    client->requestAdaptationData();
    EXPECT_TRUE(
        capture.contains("Proxy not initialized. Request DiagnosticDataDistribution/GetDiagnosticDataValues dropped!"));
    EXPECT_TRUE(service.calls().empty());
}

TEST_F(DiagnosticDataDistributionClientTest, ACallbackRegisteredWhileRunningGetsTheCodingAtOnce) {
    std::vector<bool> told;
    // Registered after start, the callback is called at once with the current coding, which is
    // still the starting true.
    client->setSwcCodedCallback([&told](bool coded) { told.push_back(coded); });
    EXPECT_EQ(told, (std::vector<bool>{true}));
}

TEST(DiagnosticDataDistributionClient, StatusUpdatesReportErrorsAlwaysAndOtherStatesOnChange) {
    // This client gets no logger, timers or start; initialize alone comes before the status
    // updates.
    DiagnosticDataDistributionServiceAraImpl client;
    std::vector<int> reported;
    client.setErrorCallback([&](const tq::TransactionId&, const tq::ServiceErrorEvent& event) {
        reported.push_back(static_cast<int>(event.status));
    });
    client.initialize();
    const auto method = DiagnosticDataDistributionService::METHOD_ID__GET_DIAGNOSTIC_DATA_VALUES;
    for (auto status : {tq::ServiceErrorStatus::NO_ERROR, tq::ServiceErrorStatus::ERROR,
                        tq::ServiceErrorStatus::ERROR, tq::ServiceErrorStatus::NO_ERROR,
                        tq::ServiceErrorStatus::NO_ERROR, tq::ServiceErrorStatus::NO_INFORMATION}) {
        client.updateErrorStatus(tq::TransactionId{}, status, method);
    }
    // Six updates give four reports. Both ERRORs are reported although the second repeats the
    // first. The first NO_ERROR and the repeated NO_ERROR give no report. The trailing 3 and 1 are
    // the changes to NO_ERROR and NO_INFORMATION.
    EXPECT_EQ(reported, (std::vector<int>{2, 2, 3, 1}));
    // An unknown method id maps to index 0, and a known one such as 2 maps to itself.
    EXPECT_EQ(DiagnosticDataDistributionService::mapMethodIdToArrayIndex(7), 0u);
    EXPECT_EQ(DiagnosticDataDistributionService::mapMethodIdToArrayIndex(2), 2u);
}

}  // namespace
}  // namespace qev::diag
