#include "DiagnosisModule/DiagnosisModuleImpl.h"
#include "DiagnosisModule/DiagnosisServiceFactoryAraImpl.h"

#include "ConditionCheckerModule/testsupport/FixedServiceConfiguration.h"
#include "ConditionCheckerModule/testsupport/RecordingConditionMessageInterface.h"

#include <ara/diag/testing/DiagnosticManager.h>
#include <ara/log/LogCapture.h>
#include <kpx/services/diag/DataIdentifierSkeletons.h>
#include <kpx/services/diagnosticdatadistribution/testing/FakeDiagnosticDataDistribution.h>
#include <tq/testing/ManualTimerManager.h>
#include <tq/testing/Printed.h>
#include <tq/testing/TestLogging.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>
#include <tq/testing/ServiceEvents.h>

namespace qev::diag {
namespace {

using tq::testing::timeoutEvent;
using tq::testing::errorEvent;

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// The platform service names of the three identifiers; the manager's read and isOffered look each
// identifier up by this name.
constexpr const char* MISSING_DID = kpx::services::diag::d_1183::DataIdentifier_QEVSomeipDataBusServiceNotAvailable::kServiceName;
constexpr const char* ERROR_DID = kpx::services::diag::d_1184::DataIdentifier_QEVSomeipDataBusServiceErrorValueReceived::kServiceName;
constexpr const char* IMPLAUSIBLE_DID = kpx::services::diag::d_1185::DataIdentifier_QEVSomeipDataBusServiceImplausible::kServiceName;
// Monitor actions as the hook shows them: "<monitor id>:<0 passed | 1 failed>".
constexpr const char* MISSING_FAILED = "8499712:1";
constexpr const char* MISSING_PASSED = "8499712:0";
constexpr const char* ERROR_FAILED = "8499713:1";
constexpr const char* ERROR_PASSED = "8499713:0";

/// The module on its thread with the real diagnostic services on the diagnostic stand-in, a
/// recording core, the fake distribution service (not offered unless a test offers it) and a
/// manual clock for its timers and its clamp-15 state.
class DiagnosisModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        module->setLogger(tq::testing::makeLogger("DIAG"));
        module->setTransactionIdGenerator(std::make_shared<tq::TransactionIdGenerator>());
        module->setTimerManager(timers);
        module->setDiagnosisServiceFactory(std::make_shared<DiagnosisServiceFactoryAraImpl>());
        module->setConditionMessageInterface(core);
        module->setServiceConfigurationInterface(configuration);
        ASSERT_TRUE(module->initialize());
        ASSERT_TRUE(module->start());
        // getServiceStatusInterface hands out a weak reference to the module and status locks it,
        // which is why module is created with make_shared; a module outside a shared_ptr throws
        // std::bad_weak_ptr here.
        status = module->getServiceStatusInterface().lock();
    }

    void TearDown() override {
        module->stop();
        module->shutdown();
    }

    /// Waits until the module has processed everything queued before: queues a report that
    /// changes nothing and waits for the module to take it.
    void settle() {
        // The empty TransactionId makes the module pick a fresh id, which is returned so that the
        // log line can be matched on it.
        const tq::TransactionId id =
            status->setServiceTimeoutStatus(tq::TransactionId{}, timeoutEvent(tq::ServiceTimeout::SERVICE_AVAILABLE, 0xFFFF));
        ASSERT_TRUE(capture.waitForText("Process Message(type=SERVICE_TIMEOUT id=" + tq::testing::printed(id) +
                                        " event=(timeout=SERVICE_AVAILABLE serviceId=ffff))"));
    }

    // std::nullopt stands for clamp 15 unknown, which the gate treats like on.
    void clamp15(std::optional<bool> state) {
        status->setClamp15Status(tq::TransactionId{}, state);
        settle();
    }

    /// The clock moves; timers that fall due queue their messages, which are then processed.
    void advance(std::chrono::milliseconds duration) {
        // advance only fires the timers that fall due; settle then waits until the messages they
        // queued have been processed.
        timers->advance(duration);
        settle();
    }

    void report(const tq::ServiceTimeoutEvent& event) {
        status->setServiceTimeoutStatus(tq::TransactionId{}, event);
        settle();
    }

    void report(const tq::ServiceErrorEvent& event) {
        status->setServiceErrorStatus(tq::TransactionId{}, event);
        settle();
    }

    // count[0] is only the lowest byte of the record count, so a set with 256 entries would read
    // 0.
    std::uint8_t count(const char* identifier) { return manager.read(identifier)->count[0]; }

    ara::log::LogCapture capture;
    ara::diag::testing::DiagnosticManager manager;
    kpx::services::diagnosticdatadistribution::testing::FakeDiagnosticDataDistribution distribution;
    std::shared_ptr<tq::testing::ManualTimerManager> timers = std::make_shared<tq::testing::ManualTimerManager>();
    std::shared_ptr<qev::testing::RecordingConditionMessageInterface> core =
        std::make_shared<qev::testing::RecordingConditionMessageInterface>();
    // The distribution client, whose service is not offered, would report it missing after a day.
    std::shared_ptr<qev::testing::FixedServiceConfiguration> configuration =
        qev::testing::FixedServiceConfiguration::withSilentClients();
    // timers is declared above module, so it is already set when the lambda copies it, and the
    // module reads the same manual time that advance moves.
    std::shared_ptr<DiagnosisModuleImpl> module =
        std::make_shared<DiagnosisModuleImpl>([timers = timers] { return timers->now(); });
    std::shared_ptr<ServiceStatusInterface> status;
};

TEST_F(DiagnosisModuleTest, OffersTheRoutineTheThreeIdentifiersAndTheFourMonitors) {
    for (const char* identifier : {MISSING_DID, ERROR_DID, IMPLAUSIBLE_DID}) {
        EXPECT_TRUE(manager.isOffered(identifier)) << identifier;
    }
    EXPECT_TRUE(manager.isOffered("RoutineService_OrvantaWarnIDTrigger"));
    for (const char* monitor : {"8499456", "8499712", "8499713", "8499714"}) {
        EXPECT_TRUE(manager.isOffered("DiagnosticMonitor", monitor)) << monitor;
    }
}

TEST_F(DiagnosisModuleTest, ReportsAreQueuedUnderTheCallersIdOrAFreshOne) {
    // A valid caller id is kept: 42 comes back and the log shows the message under it, while an
    // empty id is replaced by a fresh valid one.
    EXPECT_EQ(status->setServiceErrorStatus(42, errorEvent(tq::ServiceErrorStatus::NO_ERROR, 1, 1)), tq::TransactionId(42));
    const tq::TransactionId fresh =
        status->setServiceErrorStatus(tq::TransactionId{}, errorEvent(tq::ServiceErrorStatus::NO_ERROR, 1, 1));
    EXPECT_TRUE(fresh.isValid());
    EXPECT_TRUE(capture.waitForText("Process Message(type=SERVICE_ERROR id=42 event=(status=NO_ERROR serviceId=1 "
                                    "methodId=1))"));
    // Outside a shared_ptr the module cannot hand out its weak status interface, so the call
    // throws.
    EXPECT_THROW(DiagnosisModuleImpl().getServiceStatusInterface(), std::bad_weak_ptr);
}

TEST_F(DiagnosisModuleTest, AMissingServiceReachesItsIdentifierAtOnceAndItsMonitorOnlyFiveSecondsAfterClamp15On) {
    // The count of service 258 goes up at once, but clamp 15 has not been set on, so no monitor
    // action is recorded.
    report(timeoutEvent(tq::ServiceTimeout::INITIAL_SERVICE_TIMEOUT, 258));
    EXPECT_EQ(count(MISSING_DID), 1u);
    EXPECT_TRUE(manager.allMonitorActions().empty()) << "clamp 15 is off: the monitor is told the fault is absent";

    clamp15(true);
    // The gate opens 5000 ms after clamp 15 went on: at 4999 ms nothing is recorded, and one more
    // millisecond brings the missing-services failure.
    advance(4999ms);
    EXPECT_TRUE(manager.allMonitorActions().empty());
    advance(1ms);
    EXPECT_EQ(manager.allMonitorActions(), (Lines{MISSING_FAILED}));

    report(errorEvent(tq::ServiceErrorStatus::ERROR, 3, 1));
    EXPECT_EQ(manager.allMonitorActions(), (Lines{MISSING_FAILED, ERROR_FAILED})) << "past the gate: at once";
    EXPECT_EQ(count(ERROR_DID), 1u);

    // The GENERAL timeout adds no monitor action; after SERVICE_AVAILABLE the count drops to 0 and
    // the missing monitor reports passed once.
    report(timeoutEvent(tq::ServiceTimeout::GENERAL_SERVICE_TIMEOUT, 258));
    report(timeoutEvent(tq::ServiceTimeout::SERVICE_AVAILABLE, 258));
    EXPECT_EQ(count(MISSING_DID), 0u);
    EXPECT_EQ(manager.allMonitorActions(), (Lines{MISSING_FAILED, ERROR_FAILED, MISSING_PASSED}));

    // Clamp 15 off makes the error monitor report passed, even though NO_ERROR was never reported
    // for service 3.
    clamp15(false);
    EXPECT_EQ(manager.allMonitorActions(), (Lines{MISSING_FAILED, ERROR_FAILED, MISSING_PASSED, ERROR_PASSED}));
}

TEST_F(DiagnosisModuleTest, Clamp15OffWithinTheGateStopsTheTimerAndALateExpiryIsIgnored) {
    report(errorEvent(tq::ServiceErrorStatus::ERROR, 3, 1));
    clamp15(true);
    // Clamp 15 goes off 3000 ms into the gate, which stops its timer, so the further 5000 ms fire
    // nothing.
    advance(3000ms);
    clamp15(false);
    advance(5000ms);
    // An expiry message queued by hand after the timer was stopped must be ignored too, so no
    // monitor action appears.
    module->enqueueClamp15TimerExpiredMessage(tq::TransactionId{});
    settle();
    EXPECT_TRUE(manager.allMonitorActions().empty());
}

TEST_F(DiagnosisModuleTest, OnAndUnknownAreOneStateForTheGate) {
    report(errorEvent(tq::ServiceErrorStatus::ERROR, 3, 1));
    // Unknown starts the 5 s gate and switching to on after 3000 ms does not restart it, so the
    // failure comes 2000 ms later, 5000 ms after the unknown.
    clamp15(std::nullopt);
    advance(3000ms);
    clamp15(true);
    advance(2000ms);
    EXPECT_EQ(manager.allMonitorActions(), (Lines{ERROR_FAILED})) << "five seconds after clamp 15 became unknown";
}

TEST_F(DiagnosisModuleTest, TheRoutineSwitchesItsEntriesInOrderUnderItsMessagesId) {
    // Entries 0xFFFF give no call, action 1 validates and action 0 invalidates. So only 0xA05A and
    // 0xA05B reach the core, and the second start adds no call: its 0xA05C has action 2.
    EXPECT_EQ(manager.startRoutine(0xFFFF, 1, 0xA05A, 1, 0xA05B, 0), true);
    EXPECT_EQ(manager.startRoutine(0xA05C, 2, 0xFFFF, 0, 0xFFFF, 1), true);
    settle();
    const Lines calls = core->trace().lines();
    ASSERT_EQ(calls.size(), 2u);
    // The id is cut from the first trace line, from "id=" up to its last space; both calls must
    // carry it, because both entries come from one routine message.
    const std::string id = calls.front().substr(calls.front().find("id="), calls.front().rfind(' ') - calls.front().find("id="));
    EXPECT_EQ(calls, (Lines{"validateNotification " + id + " 0xa05a", "invalidateNotification " + id + " 0xa05b"}));
}

TEST_F(DiagnosisModuleTest, TheRoutineIsAnsweredOnceTheModulesQueuesHaveCaughtUp) {
    // Another module's message is queued; nothing more may be for an answer.
    auto backlog = std::make_shared<tq::MessageBacklog>(0);
    module->setMessageBacklog(backlog);
    backlog->charge();
    // beginRoutineStart returns the pending future without waiting for it; the future stays
    // unready as long as the backlog holds a charge.
    auto answer = manager.beginRoutineStart(0xA05A, 1, 0xFFFF, 0, 0xFFFF, 0);
    ASSERT_TRUE(answer.has_value());
    settle();
    EXPECT_EQ(core->trace().lines().size(), 1u) << "the request is carried out meanwhile";
    EXPECT_FALSE(answer->is_ready());
    // The answer is ready right after the credit, with no settle in between, so the credit itself
    // releases it.
    backlog->credit();
    ASSERT_TRUE(answer->is_ready());
    EXPECT_NO_THROW(answer->get());
}

TEST_F(DiagnosisModuleTest, TheCodingReadFromTheDistributionServiceSilencesMonitorsAndIdentifiers) {
    report(errorEvent(tq::ServiceErrorStatus::ERROR, 3, 1));
    clamp15(true);
    advance(5000ms);
    ASSERT_EQ(manager.allMonitorActions(), (Lines{ERROR_FAILED}));
    manager.clearMonitorActions();

    distribution.offer();
    // Each new adaptation hash makes the client read the coding once; waitForCalls counts these
    // reads.
    distribution.publishAdaptationHash(77);
    ASSERT_TRUE(distribution.waitForCalls(1));
    // Coding byte 0x00 means not coded: all four monitors report passed and the error identifier
    // answers no records, though the error set still holds service 3.
    ASSERT_TRUE(distribution.answer({0x00}));
    ASSERT_TRUE(manager.waitForMonitorActions("8499714", 1));
    EXPECT_EQ(manager.allMonitorActions(), (Lines{"8499456:0", "8499712:0", "8499713:0", "8499714:0"}));
    EXPECT_EQ(count(ERROR_DID), 0u);

    manager.clearMonitorActions();
    distribution.publishAdaptationHash(78);
    ASSERT_TRUE(distribution.waitForCalls(2));
    // Byte 0x02 codes the component again: the kept error of service 3 fails its monitor again and
    // the identifier counts 1.
    ASSERT_TRUE(distribution.answer({0x02}));
    ASSERT_TRUE(manager.waitForMonitorActions("8499714", 1));
    EXPECT_EQ(manager.allMonitorActions(), (Lines{"8499456:0", "8499712:0", "8499713:1", "8499714:0"}));
    EXPECT_EQ(count(ERROR_DID), 1u);
}

TEST_F(DiagnosisModuleTest, TheDistributionClientsOwnFailuresLandInTheSets) {
    distribution.offer();
    distribution.publishAdaptationHash(5);
    ASSERT_TRUE(distribution.waitForCalls(1));
    // An empty coding answer is implausible. Its record is 22 bytes in the service-method layout:
    // service 0x8001, method 1, a zero address and port 0.
    ASSERT_TRUE(distribution.answer({}));
    ASSERT_TRUE(capture.waitFor([](const ara::log::LogRecord& record) {
        return record.text.find("Process Message(type=SERVICE_IMPLAUSIBLE") == 0;
    }));
    settle();
    const auto answer = manager.read(IMPLAUSIBLE_DID);
    EXPECT_EQ(answer->count[0], 1u);
    Bytes expected(22, 0);
    expected[0] = 0x80;
    expected[1] = 0x01;
    expected[3] = 1;
    EXPECT_EQ(answer->records, expected);
}

TEST_F(DiagnosisModuleTest, AMissingDistributionServiceIsAMissingServiceWithTheConfiguredTimeout) {
    // The module is taken down and brought up again with an initial timeout of 3000 ms; after that
    // time the unoffered distribution service, 0x8001, is the one missing service.
    ASSERT_TRUE(module->stop());
    ASSERT_TRUE(module->shutdown());
    configuration->initialTimeout = 3000;
    ASSERT_TRUE(module->initialize());
    ASSERT_TRUE(module->start());
    advance(3000ms);
    const auto answer = manager.read(MISSING_DID);
    EXPECT_EQ(answer->count[0], 1u);
    EXPECT_EQ(Bytes(answer->records.begin(), answer->records.begin() + 2), (Bytes{0x80, 0x01}));
}

// The identifiers empty their copies when reinitialised; the module hands them its sets again,
// so a tester does not read an empty list while services are still missing.
TEST_F(DiagnosisModuleTest, ReinitialisationHandsTheKeptSetsToTheIdentifiersAgain) {
    report(timeoutEvent(tq::ServiceTimeout::INITIAL_SERVICE_TIMEOUT, 0x0102));
    report(errorEvent(tq::ServiceErrorStatus::ERROR, 3, 1));
    // Reinitialisation empties the identifiers' copies, and the module hands its kept sets to them
    // again. After start, 0x0102 is still read, and a new error for method 2 makes the count 2.
    ASSERT_TRUE(module->stop());
    ASSERT_TRUE(module->reinitialize());
    ASSERT_TRUE(module->start());
    const auto missing = manager.read(MISSING_DID);
    EXPECT_EQ(missing->count[0], 1u);
    EXPECT_EQ(Bytes(missing->records.begin(), missing->records.begin() + 2), (Bytes{0x01, 0x02}));
    EXPECT_EQ(count(ERROR_DID), 1u);
    EXPECT_EQ(count(IMPLAUSIBLE_DID), 0u);
    report(errorEvent(tq::ServiceErrorStatus::ERROR, 3, 2));
    EXPECT_EQ(count(ERROR_DID), 2u);
}

TEST_F(DiagnosisModuleTest, ShutdownReleasesTheServicesAndInitialisationCreatesThemAgain) {
    // stop withdraws the offer. After shutdown and a fresh initialize the identifier is offered
    // again, starting with no records.
    ASSERT_TRUE(module->stop());
    EXPECT_FALSE(manager.isOffered(ERROR_DID));
    ASSERT_TRUE(module->shutdown());
    ASSERT_TRUE(module->initialize());
    ASSERT_TRUE(module->start());
    EXPECT_TRUE(manager.isOffered(ERROR_DID));
    EXPECT_EQ(count(ERROR_DID), 0u);
}

TEST(DiagnosisModule, WithoutTheCoreTheModuleDoesNotInitialise) {
    ara::log::LogCapture capture;
    auto module = std::make_shared<DiagnosisModuleImpl>();
    auto configuration = std::make_shared<qev::testing::FixedServiceConfiguration>();
    module->setLogger(tq::testing::makeLogger("DIAG"));
    module->setTimerManager(std::make_shared<tq::testing::ManualTimerManager>());
    module->setDiagnosisServiceFactory(std::make_shared<DiagnosisServiceFactoryAraImpl>());
    module->setServiceConfigurationInterface(configuration);
    // Neither the core nor a transaction id generator is set here, so initialize fails and logs
    // "RequiredInterfaces failed".
    EXPECT_FALSE(module->initialize());
    EXPECT_TRUE(capture.contains("RequiredInterfaces failed"));
}

}  // namespace
}  // namespace qev::diag
