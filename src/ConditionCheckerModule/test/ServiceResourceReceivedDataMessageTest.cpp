/*
 * Checks how a received-data message for a service resource prints, and how it holds its records.
 * Most cases build records of one resource type and wrap them with dataPrint into a message whose
 * transaction id is 42 unless a case passes another one. Each case then compares the printed text
 * with an exact expected string. The print gives the message type, the id, the resource name and
 * then each element by index, with every member in order: its value, or a question mark when it is
 * absent. A separate test checks that the message keeps the caller's shared vector and lets go of
 * it when destroyed.
 */
#include "ConditionCheckerModule/ServiceResourceReceivedDataMessage.h"
#include "ConditionCheckerModule/testsupport/TraceText.h"

#include <ConditionCheckerModule/records/VehicleRecords.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using qev::ConditionCheckerServiceResource;
using tq::testing::printed;

// The print of a received-data message of resource R with the given records.
template <ConditionCheckerServiceResource R>
std::string dataPrint(std::vector<qev::ResourceRecordT<R>> records, tq::TransactionId id = 42) {
    // Moves the records into a new shared vector and hands it to the message together with R;
    // ResourceRecordT ties the record type of the message to R, so a case cannot pair a resource
    // with the wrong records.
    qev::ServiceResourceReceivedDataMessage<qev::ResourceRecordT<R>> message(
        R, std::make_shared<std::vector<qev::ResourceRecordT<R>>>(std::move(records)));
    // A default-constructed TransactionId, as passed by the empty-vector case, prints as
    // id=INVALID_ID instead of a number.
    message.setTransactionId(id);
    return printed(message);
}

// One print case: name becomes the gtest case name through the instantiation's name generator,
// print builds and prints the message only inside the test body, and expected is the exact text.
struct DataPrintCase {
    std::string name;
    std::function<std::string()> print;
    std::string expected;
};

class ReceivedDataPrints : public ::testing::TestWithParam<DataPrintCase> {};

// Whole strings are compared, so any change to spacing, member order or the question mark for
// absent members fails every case.
TEST_P(ReceivedDataPrints, EveryMemberInOrderWithItsValueOrAQuestionMark) {
    EXPECT_EQ(GetParam().expected, GetParam().print());
}

INSTANTIATE_TEST_SUITE_P(
    Records, ReceivedDataPrints,
    ::testing::Values(
        DataPrintCase{"ClampsWithAPresentAndAnAbsentMember",
                  [] {
                      // The first element sets both members and the second only type, so
                      // isSwitchedOn prints as 1 for element 0 and as ? for element 1.
                      qev::ClampControl_Clamps on;
                      on.type = 1;
                      on.isSwitchedOn = true;
                      qev::ClampControl_Clamps unknown;
                      unknown.type = 2;
                      return dataPrint<ConditionCheckerServiceResource::CLAMPCONTROL_CLAMPS>({on, unknown});
                  },
                  "Message(type=SERVICE_DATA_RECEIVED_EVENT id=42 resource=CLAMPCONTROL_CLAMPS "
                  "data={ 0: (type=1 isSwitchedOn=1) 1: (type=2 isSwitchedOn=?) })"},
        DataPrintCase{"EmptyVectorWithoutTransactionId",
                  [] {
                      // An empty vector still prints its braces, with one space between them:
                      // data={ }.
                      return dataPrint<ConditionCheckerServiceResource::TRAVELASSIST_NOTIFICATIONS>(
                          {}, tq::TransactionId());
                  },
                  "Message(type=SERVICE_DATA_RECEIVED_EVENT id=INVALID_ID resource=TRAVELASSIST_NOTIFICATIONS "
                  "data={ })"},
        DataPrintCase{"NullVectorPrintsAsAnEmptyOne",
                  [] {
                      // Built directly, not through dataPrint, so that the data pointer can be
                      // null; it prints the same as an empty vector, and with no id set it prints
                      // INVALID_ID.
                      return printed(qev::ServiceResourceReceivedDataMessage<qev::ACC_Notifications>(
                          ConditionCheckerServiceResource::ACC_NOTIFICATIONS, nullptr));
                  },
                  "Message(type=SERVICE_DATA_RECEIVED_EVENT id=INVALID_ID resource=ACC_NOTIFICATIONS data={ })"},
        DataPrintCase{"AllMembersAbsent",
                  [] { return dataPrint<ConditionCheckerServiceResource::AIRBAG_NOTIFICATIONS>({{}, {}}); },
                  "Message(type=SERVICE_DATA_RECEIVED_EVENT id=42 resource=AIRBAG_NOTIFICATIONS "
                  "data={ 0: (type=? value=?) 1: (type=? value=?) })"},
        DataPrintCase{"EightBitValueIsANumber",
                  [] {
                      // value is an optional 8-bit unsigned integer, which a plain stream insert
                      // would write as a character; the expected text needs the decimal 65.
                      qev::BasicNotification_TrailerNotifications record;
                      record.type = 0;
                      record.value = 65;
                      return dataPrint<ConditionCheckerServiceResource::BASICNOTIFICATION_TRAILERNOTIFICATIONS>(
                          {record});
                  },
                  "Message(type=SERVICE_DATA_RECEIVED_EVENT id=42 resource=BASICNOTIFICATION_TRAILERNOTIFICATIONS "
                  "data={ 0: (type=0 value=65) })"},
        DataPrintCase{"SignedAndUnsignedMinusOne",
                  [] {
                      qev::Damper_Notifications damper;
                      // 4294967295 is the largest 32-bit unsigned value and -1 a signed one; both
                      // must print in decimal, with no wrap-around and no change of sign.
                      damper.type = 4294967295u;
                      damper.value = -1;
                      return dataPrint<ConditionCheckerServiceResource::DAMPER_NOTIFICATIONS>({damper});
                  },
                  "Message(type=SERVICE_DATA_RECEIVED_EVENT id=42 resource=DAMPER_NOTIFICATIONS "
                  "data={ 0: (type=4294967295 value=-1) })"},
        DataPrintCase{"FloatsWithSixSignificantDigitsAndBoolsAsDigits",
                  [] {
                      // Four doors get types 1 to 4 and one width each. Only door 0 also gets its
                      // two booleans, so the other doors print ? for them, and every door prints ?
                      // for isWindowInReceptionRange.
                      std::vector<qev::CarBody_Doors> doors(4);
                      // Widths print with six significant digits: 0.1F as 0.1, 1234567 as
                      // 1.23457e+06, 12.5 unchanged, and one third as 0.333333.
                      const float widths[] = {0.1F, 1234567.0F, 12.5F, 1.0F / 3.0F};
                      for (std::size_t i = 0; i < doors.size(); ++i) {
                          doors[i].type = static_cast<std::uint32_t>(i + 1);
                          doors[i].windowOpeningWidth = widths[i];
                      }
                      doors[0].isDoorOpened = false;
                      doors[0].isWindowNormed = true;
                      return dataPrint<ConditionCheckerServiceResource::CARBODY_DOORS>(doors);
                  },
                  "Message(type=SERVICE_DATA_RECEIVED_EVENT id=42 resource=CARBODY_DOORS data={ "
                  "0: (type=1 isDoorOpened=0 windowOpeningWidth=0.1 isWindowNormed=1 isWindowInReceptionRange=?) "
                  "1: (type=2 isDoorOpened=? windowOpeningWidth=1.23457e+06 isWindowNormed=? "
                  "isWindowInReceptionRange=?) "
                  "2: (type=3 isDoorOpened=? windowOpeningWidth=12.5 isWindowNormed=? isWindowInReceptionRange=?) "
                  "3: (type=4 isDoorOpened=? windowOpeningWidth=0.333333 isWindowNormed=? "
                  "isWindowInReceptionRange=?) })"},
        DataPrintCase{"SixtyFourBitTimestamp",
                  [] {
                      qev::Odometry_Speeds speed;
                      speed.type = 1;
                      speed.value = 6.0F;
                      // The largest 64-bit unsigned value must appear in full, while value 6.0F
                      // prints as 6 with no decimal point.
                      speed.timestamp = 18446744073709551615ULL;
                      return dataPrint<ConditionCheckerServiceResource::ODOMETRY_SPEEDS>({speed});
                  },
                  "Message(type=SERVICE_DATA_RECEIVED_EVENT id=42 resource=ODOMETRY_SPEEDS "
                  "data={ 0: (type=1 value=6 confidence=? timestamp=18446744073709551615) })"},
        DataPrintCase{"ImmobilizerKeysShowOnlyWhetherTheyArePresent",
                  [] {
                      qev::Immobilizer_Info immobilizer;
                      immobilizer.elementId = 0;
                      // When learningKeyValue is present it prints as ***, so its number never
                      // appears in the text; the absent learnedKeyValue still prints ?.
                      immobilizer.learningKeyValue = 123456;
                      immobilizer.isLocked = true;
                      immobilizer.stateOfLife = 2;
                      // The string holds 22 bytes, with a zero byte after the first 17; the
                      // expected print ends at that zero byte and leaves out what follows.
                      immobilizer.vehicleIdentificationNumber = std::string("WVWZZZ1JZ3W386752\0tail", 22);
                      return dataPrint<ConditionCheckerServiceResource::IMMOBILIZER_INFO>({immobilizer});
                  },
                  "Message(type=SERVICE_DATA_RECEIVED_EVENT id=42 resource=IMMOBILIZER_INFO "
                  "data={ 0: (elementId=0 learningKeyValue=*** learnedKeyValue=? isLocked=1 stateOfLife=2 "
                  "vehicleIdentificationNumber=WVWZZZ1JZ3W386752) })"}),
    [](const auto& tested) { return tested.param.name; });

TEST(ReceivedDataMessage, SharesTheClientsVectorWithoutCopyingIt) {
    // Three default elements in a shared vector; this test's pointer starts as its only owner.
    auto data = std::make_shared<std::vector<qev::ClampControl_Clamps>>(3);
    {
        qev::ServiceResourceReceivedDataMessage<qev::ClampControl_Clamps> message(
            ConditionCheckerServiceResource::CLAMPCONTROL_CLAMPS, data);
        EXPECT_EQ(data, message.getData());
        // While the message lives there are two owners: this test's pointer and the message's
        // handle.
        EXPECT_EQ(2, data.use_count());
        EXPECT_EQ(ConditionCheckerServiceResource::CLAMPCONTROL_CLAMPS, message.getResourceId());
        EXPECT_EQ(qev::MessageTypeConditionChecker::SERVICE_DATA_RECEIVED_EVENT, message.getMessageType());
    }
    // Once the message's scope ends there is one owner again, so the message keeps no further
    // reference after destruction.
    EXPECT_EQ(1, data.use_count());
}

}  // namespace
