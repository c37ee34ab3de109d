/*
 * Checks the text each diagnosis message prints: its type name, its transaction id and its
 * payload. Each case holds a message through its base type together with the expected text, and
 * one parameterized test compares the printed form. withId sets the transaction id on the message
 * and returns the same pointer, so each case is built in one expression.
 */
#include "DiagnosisModule/Clamp15StatusUpdateMessage.h"
#include "DiagnosisModule/Clamp15TimerExpiredMessage.h"
#include "DiagnosisModule/CodedAssemblyMessage.h"
#include "DiagnosisModule/ServiceErrorMessage.h"
#include "DiagnosisModule/ServiceImplausibleMessage.h"
#include "DiagnosisModule/ServiceTimeoutMessage.h"
#include "DiagnosisModule/WarnIdTriggerDataMessage.h"

#include <tq/testing/Printed.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qev::diag {
namespace {

struct PrintCase {
    const char* name;
    // Held as the base message type, so all kinds share one table.
    std::shared_ptr<tq::Message<MessageTypeDiagnosis>> message;
    std::string printed;
};

std::shared_ptr<tq::Message<MessageTypeDiagnosis>> withId(std::shared_ptr<tq::Message<MessageTypeDiagnosis>> message,
                                                          tq::TransactionId id) {
    message->setTransactionId(id);
    return message;
}

class DiagnosticMessagePrint : public ::testing::TestWithParam<PrintCase> {};

TEST_P(DiagnosticMessagePrint, PrintsTypeIdAndPayload) {
    EXPECT_EQ(tq::testing::printed(*GetParam().message), GetParam().printed);
}

// A general timeout for service 0x102, which prints as the four hex digits 0102.
tq::ServiceTimeoutEvent missing() {
    tq::ServiceTimeoutEvent event;
    event.timeout = tq::ServiceTimeout::GENERAL_SERVICE_TIMEOUT;
    event.serviceId = 0x102;
    return event;
}

tq::ServiceErrorEvent failing() {
    tq::ServiceErrorEvent event;
    event.status = tq::ServiceErrorStatus::ERROR;
    // 258 is the same number as 0x102, but error events print service ids in decimal.
    event.serviceId = 258;
    event.methodId = 3;
    return event;
}

tq::ServiceImplausibleEvent implausible(std::uint8_t status) {
    tq::ServiceImplausibleEvent event;
    // Takes a raw number so a case can use a status without a name.
    event.status = static_cast<tq::ServiceImplausibleStatus>(status);
    event.serviceId = 32769;
    event.methodId = 2;
    return event;
}

// An unnamed implausible status such as 9 prints as its number. Routine data is built as three ids
// followed by three statuses, but it prints each id beside its status, with ids in decimal, for
// example 0xA05A as 41050. A message with no id set prints INVALID_ID, and an unknown clamp-15
// status prints ?.
INSTANTIATE_TEST_SUITE_P(
    Messages, DiagnosticMessagePrint,
    ::testing::Values(
        PrintCase{"Coded", withId(std::make_shared<CodedAssemblyMessage>(true), 4),
                  "Message(type=CODED_ASSEMBLY_CHANGED id=4 swcCoded=1)"},
        PrintCase{"Timeout", withId(std::make_shared<ServiceTimeoutMessage>(missing()), 5),
                  "Message(type=SERVICE_TIMEOUT id=5 event=(timeout=GENERAL_SERVICE_TIMEOUT serviceId=0102))"},
        PrintCase{"Error", withId(std::make_shared<ServiceErrorMessage>(failing()), 6),
                  "Message(type=SERVICE_ERROR id=6 event=(status=ERROR serviceId=258 methodId=3))"},
        PrintCase{"Implausible", withId(std::make_shared<ServiceImplausibleMessage>(implausible(3)), 7),
                  "Message(type=SERVICE_IMPLAUSIBLE id=7 event=(status=NOT_IMPLAUSIBLE serviceId=32769 methodId=2))"},
        PrintCase{"ImplausibleUnnamed", withId(std::make_shared<ServiceImplausibleMessage>(implausible(9)), 7),
                  "Message(type=SERVICE_IMPLAUSIBLE id=7 event=(status=9 serviceId=32769 methodId=2))"},
        PrintCase{"Routine",
                  withId(std::make_shared<WarnIdTriggerDataMessage>(
                             RoutineWarnIdTriggerData{0xA05A, 0xFFFF, 0xA05B, 1, 1, 0}),
                         8),
                  "Message(type=WARN_ID_TRIGGER_ROUTINE id=8 routineData=(id1=41050 status1=1 id2=65535 status2=1 "
                  "id3=41051 status3=0))"},
        PrintCase{"ClampUnknown", std::make_shared<Clamp15StatusUpdateMessage>(std::nullopt),
                  "Message(type=CLAMP15_STATUS_UPDATE id=INVALID_ID clamp15Status=?)"},
        PrintCase{"ClampOff", withId(std::make_shared<Clamp15StatusUpdateMessage>(false), 9),
                  "Message(type=CLAMP15_STATUS_UPDATE id=9 clamp15Status=0)"},
        PrintCase{"TimerExpired", withId(std::make_shared<Clamp15TimerExpiredMessage>(), 10),
                  "Message(type=CLAMP15_TIMER_EXPIRED id=10)"}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace qev::diag
