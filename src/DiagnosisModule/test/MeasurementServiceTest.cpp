/*
 * Checks the three measurement data-identifier services that answer the diagnostic manager with a
 * count and a byte array of service records: the error, service-not-available and implausible
 * services. Each test builds a status set from framework events, hands it to the service with
 * setServiceStatus, and reads the answer through the testing DiagnosticManager by the identifier's
 * service name. The error-service fixture also captures the "DIAG" log to check the line written
 * when records are cut. The last tests check construction with a rejected instance and which
 * life-cycle steps are allowed in each state.
 */
#include "DiagnosisModule/service/MeasurementErrorServiceAraImpl.h"
#include "DiagnosisModule/service/MeasurementImplausibleServiceAraImpl.h"
#include "DiagnosisModule/service/MeasurementServiceNotAvailableServiceAraImpl.h"

#include <ara/diag/testing/DiagnosticManager.h>
#include <ara/log/LogCapture.h>
#include <tq/testing/TestLogging.h>

#include <gtest/gtest.h>

#include <vector>

namespace qev::diag {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ara::diag::MethodCallProcessingMode;
namespace d1183 = kpx::services::diag::d_1183;
namespace d1184 = kpx::services::diag::d_1184;
namespace d1185 = kpx::services::diag::d_1185;

constexpr const char* MISSING = d1183::DataIdentifier_QEVSomeipDataBusServiceNotAvailable::kServiceName;
constexpr const char* ERRORS = d1184::DataIdentifier_QEVSomeipDataBusServiceErrorValueReceived::kServiceName;
constexpr const char* IMPLAUSIBLE = d1185::DataIdentifier_QEVSomeipDataBusServiceImplausible::kServiceName;

// zeros and concat build expected answers piece by piece; for example, concat({{1, 2}, zeros(18)})
// is the 20-byte record of service 258.
Bytes zeros(std::size_t count) { return Bytes(count, 0); }

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Adds one ERROR event per (service, method) pair, each with a default server address and port, so
// each record ends in 18 zero bytes.
ServiceErrorStatus errorsOf(std::initializer_list<std::pair<std::uint16_t, std::uint16_t>> methods) {
    ServiceErrorStatus set;
    for (const auto& [service, method] : methods) {
        tq::ServiceErrorEvent event;
        event.status = tq::ServiceErrorStatus::ERROR;
        event.serviceId = service;
        event.methodId = method;
        set.setServiceErrorStatus(event);
    }
    return set;
}

/// The error identifier, offered, as the diagnostic manager reads it.
class MeasurementErrorServiceTest : public ::testing::Test {
protected:
    // The service is offered before each test, so the reads below always have an answer to
    // dereference.
    void SetUp() override {
        service.setLogger(tq::testing::makeLogger("DIAG"));
        ASSERT_TRUE(service.initialize());
        ASSERT_TRUE(service.start());
    }

    Bytes records() { return manager.read(ERRORS)->records; }
    // Reads the first count byte; each call is a separate read.
    std::uint8_t count() { return manager.read(ERRORS)->count[0]; }

    ara::log::LogCapture capture;
    ara::diag::testing::DiagnosticManager manager;
    MeasurementErrorServiceAraImpl service{"1", MethodCallProcessingMode::kEvent};
};

// Each record is 22 bytes, big-endian: service 258 gives 1, 2; method 3 gives 0, 3; then come the
// 16 address bytes, whose last is 9, and port 0x1234 as 0x12, 0x34. The second record has an
// all-zero address and port.
TEST_F(MeasurementErrorServiceTest, AnswersTheCountAndTheRecordBytesOfTheSetCopy) {
    EXPECT_EQ(service.getServiceId(), 0x1184);
    EXPECT_EQ(count(), 0u);
    EXPECT_TRUE(records().empty());

    tq::ServiceErrorEvent event;
    event.status = tq::ServiceErrorStatus::ERROR;
    event.serviceId = 258;
    event.methodId = 3;
    event.serviceServerIpAddress.address[15] = 9;
    event.serviceServerPort = 0x1234;
    ServiceErrorStatus set;
    set.setServiceErrorStatus(event);
    // Takes the single record that errorsOf builds and adds it to the same set, giving two
    // records.
    set.setServiceErrorStatus(errorsOf({{0xABCD, 0x0102}}).getRecords().front());
    service.setServiceStatus(set);

    EXPECT_EQ(count(), 2u);
    EXPECT_EQ(records(), concat({{1, 2, 0, 3}, zeros(15), {9, 0x12, 0x34}, {0xAB, 0xCD, 0x01, 0x02}, zeros(18)}));
}

// The stored set is kept while uncoded, so recoding answers it again without a new
// setServiceStatus.
TEST_F(MeasurementErrorServiceTest, NotCodedAnswersNothingUntilCodedAgain) {
    service.setServiceStatus(errorsOf({{258, 3}}));
    service.setCodingAssembly(false);
    EXPECT_EQ(count(), 0u);
    EXPECT_TRUE(records().empty());
    service.setCodingAssembly(true);
    EXPECT_EQ(count(), 1u);
    EXPECT_EQ(records(), concat({{1, 2, 0, 3}, zeros(18)}));
}

// Methods 0 to 100 give 101 records. The count still says 101, but the bytes stop after 100
// records, 2200 bytes, and each of the two reads writes the warning once.
TEST_F(MeasurementErrorServiceTest, MoreThanAHundredRecordsAreCutWithOneErrorLinePerRead) {
    ServiceErrorStatus set;
    for (std::uint16_t method = 0; method < 101; ++method) {
        set.setServiceErrorStatus(errorsOf({{1, method}}).getRecords().front());
    }
    service.setServiceStatus(set);
    const auto answer = manager.read(ERRORS);
    EXPECT_EQ(answer->count[0], 101u);
    EXPECT_EQ(answer->records.size(), 100u * 22u);
    manager.read(ERRORS);
    const std::vector<std::string> expected(2, "ByteArray for error services too long. Sliced ByteArray!");
    EXPECT_EQ(capture.texts("DIAG"), expected);
}

TEST_F(MeasurementErrorServiceTest, OnlyAReinitialisationAfterStopEmptiesTheCopy) {
    service.setServiceStatus(errorsOf({{258, 3}}));
    service.setCodingAssembly(false);
    // Fails while started; reinitialisation needs a stopped service.
    EXPECT_FALSE(service.reinitialize());
    ASSERT_TRUE(service.stop());
    EXPECT_FALSE(manager.isOffered(ERRORS));
    // A service that is not offered gives the manager no answer at all.
    EXPECT_FALSE(manager.read(ERRORS).has_value());
    ASSERT_TRUE(service.shutdown());
    ASSERT_TRUE(service.initialize());
    ASSERT_TRUE(service.start());
    // The count is zero because the service is still uncoded from before the stop, not because the
    // set was emptied.
    EXPECT_EQ(count(), 0u) << "the coded flag survives stop, shutdown and start";

    ASSERT_TRUE(service.stop());
    // After this the service is coded and holds no records, so the count stays 0 until a new set
    // arrives.
    ASSERT_TRUE(service.reinitialize());
    ASSERT_TRUE(service.start());
    EXPECT_EQ(count(), 0u) << "coded again, with an empty copy";
    service.setServiceStatus(errorsOf({{258, 3}}));
    EXPECT_EQ(count(), 1u);
}

TEST_F(MeasurementErrorServiceTest, CancelAlwaysSucceeds) { EXPECT_EQ(manager.cancelRead(ERRORS), true); }

// Missing-service records carry no method: 1, 2 for service 258 and then 18 zero bytes, 20 in all.
TEST(MeasurementServiceNotAvailableService, AnswersTwentyBytesPerMissingService) {
    ara::diag::testing::DiagnosticManager manager;
    MeasurementServiceNotAvailableServiceAraImpl service("1", MethodCallProcessingMode::kEvent);
    service.initialize();
    service.start();
    ServiceTimeoutStatus set;
    tq::ServiceTimeoutEvent event;
    event.timeout = tq::ServiceTimeout::INITIAL_SERVICE_TIMEOUT;
    event.serviceId = 258;
    set.setServiceTimeoutStatus(event);
    service.setServiceStatus(set);
    const auto answer = manager.read(MISSING);
    EXPECT_EQ(service.getServiceId(), 0x1183);
    EXPECT_EQ(answer->count[0], 1u);
    EXPECT_EQ(answer->records, concat({{1, 2}, zeros(18)}));
}

// Service 0x8001 and method 2 give 0x80, 0x01, 0, 2, followed by 18 zero bytes.
TEST(MeasurementImplausibleService, AnswersTwentyTwoBytesPerMethod) {
    ara::diag::testing::DiagnosticManager manager;
    MeasurementImplausibleServiceAraImpl service("1", MethodCallProcessingMode::kEvent);
    service.initialize();
    service.start();
    ServiceImplausibleStatus set;
    tq::ServiceImplausibleEvent event;
    event.status = tq::ServiceImplausibleStatus::IMPLAUSIBLE;
    event.serviceId = 0x8001;
    event.methodId = 2;
    set.setServiceImplausibleStatus(event);
    service.setServiceStatus(set);
    const auto answer = manager.read(IMPLAUSIBLE);
    EXPECT_EQ(service.getServiceId(), 0x1185);
    EXPECT_EQ(answer->count[0], 1u);
    EXPECT_EQ(answer->records, concat({{0x80, 0x01, 0, 2}, zeros(18)}));
}

TEST(MeasurementService, AnInstanceThePlatformRejectsFailsTheConstruction) {
    // The empty instance string makes the constructor throw std::invalid_argument.
    EXPECT_THROW(MeasurementErrorServiceAraImpl("", MethodCallProcessingMode::kEvent), std::invalid_argument);
}

// Each step succeeds only from its own state. Start and shutdown fail before initialize or while
// running, a second initialize fails, and start works again after stop.
TEST(MeasurementService, LifeCycleStepsInTheWrongStateFail) {
    MeasurementImplausibleServiceAraImpl service("1", MethodCallProcessingMode::kEvent);
    EXPECT_FALSE(service.start());
    EXPECT_FALSE(service.stop());
    EXPECT_FALSE(service.shutdown());
    EXPECT_TRUE(service.initialize());
    EXPECT_FALSE(service.initialize());
    EXPECT_TRUE(service.start());
    EXPECT_FALSE(service.start());
    EXPECT_FALSE(service.shutdown());
    EXPECT_TRUE(service.stop());
    EXPECT_TRUE(service.start());
}

}  // namespace
}  // namespace qev::diag
