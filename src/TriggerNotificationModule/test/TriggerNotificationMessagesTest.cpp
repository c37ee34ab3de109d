/*
 * Checks that each trigger notification message prints as one line naming its type, its
 * transaction id and its data. Also checks that a parameter check message leaves the queue before
 * requests enqueued earlier. The print checks form one parameterized suite: each case builds a
 * message inside a lambda, usually sets its transaction id through printedWithId(), and compares
 * the tq::testing::printed output with an expected string. The helpers above the suite build the
 * parameters and UUIDs those cases use.
 */
#include "TriggerNotificationModule/CheckParamRefTimerDurationExpiredMessage.h"
#include "TriggerNotificationModule/NotificationCreateMessage.h"
#include "TriggerNotificationModule/NotificationDeleteMessage.h"
#include "TriggerNotificationModule/NotificationInvalidatedMessage.h"
#include "TriggerNotificationModule/ParameterUpdateMessage.h"
#include "TriggerNotificationModule/PresentationStateChangedMessage.h"

#include <tq/MessageQueue.h>
#include <tq/testing/Printed.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qev {
namespace {

using Txn = tq::TransactionId;

// Sets only the notification id, id, name and distance; the expected texts still show position as
// 0, while the unset units and other values are left out.
Parameter distanceParameter() {
    Parameter parameter;
    parameter.notificationId = 41050;
    parameter.id = "0a000000-0000-0000-0000-000000000001";
    parameter.name = "Distance";
    parameter.distanceValue = 5;
    return parameter;
}

// Sets every member that the expected text shows, and that text prints each unit as a number, e.g.
// MILES as 1 and METER_PER_SECOND as 2.
Parameter everyMemberParameter() {
    Parameter parameter;
    parameter.notificationId = 7;
    parameter.id = "u";
    parameter.name = "n";
    parameter.position = 2;
    parameter.distanceValue = 10;
    parameter.distanceUnit = Parameter::DistanceUnit::MILES;
    parameter.timeValue = "12:30";
    parameter.timeUnit = Parameter::TimeUnit::H12;
    // 21.5, 88.25 and 3.5 are exact in binary floating point, so they print exactly as written.
    parameter.temperatureValue = 21.5F;
    parameter.temperatureUnit = Parameter::TemperatureUnit::F;
    parameter.speedValue = 88.25F;
    parameter.speedUnit = Parameter::SpeedUnit::METER_PER_SECOND;
    parameter.textValue = "hello";
    parameter.numberValue = 3.5F;
    return parameter;
}

// Sets only the first and last bytes, which the printed form places at its two ends:
// uuidWithEnds(0xab, 1) prints as ab000000-0000-0000-0000-000000000001.
tq::Uuid uuidWithEnds(std::uint8_t first, std::uint8_t last) {
    tq::Uuid id{};
    id[0] = first;
    id[15] = last;
    return id;
}

// Takes the message by value and sets the id on that copy; the id prints in decimal, so Txn(12)
// shows as id=12.
template <class M>
std::string printedWithId(M message, std::uint32_t id) {
    message.setTransactionId(Txn(id));
    return tq::testing::printed(message);
}

struct PrintCase {
    // Also serves as the test name, because the name generator given to the suite returns it, so
    // it must be a valid and unique gtest name.
    const char* name;
    // Builds and prints the message only when the test runs, not when the cases are listed.
    std::function<std::string()> print;
    const char* expected;
};

class TriggerMessagePrint : public ::testing::TestWithParam<PrintCase> {};

TEST_P(TriggerMessagePrint, PrintsItsTypeTransactionIdAndData) { EXPECT_EQ(GetParam().expected, GetParam().print()); }

// The notification id prints in lowercase hex with 0x, e.g. 0xA05A as 0xa05a, while transaction
// ids and parameter numbers print in decimal.
INSTANTIATE_TEST_SUITE_P(
    Messages, TriggerMessagePrint,
    ::testing::Values(
        PrintCase{"CreateWithoutParameters", [] { return printedWithId(NotificationCreateMessage(0xA05A), 12); },
                  "Message(type=NOTIFICATION_CREATE id=12 notificationId=0xa05a parameters={ })"},
        PrintCase{"CreateWithOnlyADistance",
                  [] { return printedWithId(NotificationCreateMessage(0xA05A, {distanceParameter()}), 3); },
                  "Message(type=NOTIFICATION_CREATE id=3 notificationId=0xa05a parameters={ 0:(notificationId=41050 "
                  "id=0a000000-0000-0000-0000-000000000001 name=Distance position=0 distanceValue=5) })"},
        PrintCase{"CreateNumbersEachParameterAndStaysDecimalAfterHex",
                  [] {
                      // Numbers that follow the hex 0xff stay decimal (41050, 7, 10, 2), and
                      // parameters are numbered from 0 as i:(...).
                      return printedWithId(NotificationCreateMessage(0xFF, {distanceParameter(), everyMemberParameter()}),
                                           10);
                  },
                  "Message(type=NOTIFICATION_CREATE id=10 notificationId=0xff parameters={ 0:(notificationId=41050 "
                  "id=0a000000-0000-0000-0000-000000000001 name=Distance position=0 distanceValue=5) 1:(notificationId=7 "
                  "id=u name=n position=2 distanceValue=10 distanceUnit=1 timeValue=12:30 timeUnit=1 "
                  "temperatureValue=21.5 temperatureUnit=1 speedValue=88.25 speedUnit=2 textValue=hello "
                  "numberValue=3.5) })"},
        PrintCase{"TransactionIdNeverSet",
                  [] { return tq::testing::printed(NotificationDeleteMessage("Navigation", 17)); },
                  "Message(type=NOTIFICATION_DELETE id=INVALID_ID source=Navigation internalId=17)"},
        PrintCase{"ParameterUpdate", [] { return printedWithId(ParameterUpdateMessage(distanceParameter()), 4); },
                  "Message(type=PARAMETER_UPDATE id=4 parameter=(notificationId=41050 "
                  "id=0a000000-0000-0000-0000-000000000001 name=Distance position=0 distanceValue=5))"},
        PrintCase{"ReducedShowtimeState",
                  [] {
                      // The printed state name, reached_reduced_presentation_duration, differs
                      // from the enumerator's name, so this case pins that mapping.
                      return printedWithId(PresentationStateChangedMessage(
                                               0xA05A, PresentationStateAndConfirmation::SHORTENED_DURATION_REACHED),
                                           5);
                  },
                  "Message(type=PRESENTATION_STATE_CHANGED id=5 notificationId=0xa05a "
                  "state=reached_reduced_presentation_duration)"},
        PrintCase{"Confirmation",
                  [] {
                      return printedWithId(
                          PresentationStateChangedMessage(0x1, PresentationStateAndConfirmation::CONFIRMED), 5);
                  },
                  "Message(type=PRESENTATION_STATE_CHANGED id=5 notificationId=0x1 state=confirmed)"},
        PrintCase{"UnnamedStatePrintsItsNumber",
                  [] {
                      // The printer has no name for state 9, so it falls back to the number.
                      return printedWithId(
                          PresentationStateChangedMessage(0x10, static_cast<PresentationStateAndConfirmation>(9)), 5);
                  },
                  "Message(type=PRESENTATION_STATE_CHANGED id=5 notificationId=0x10 state=9)"},
        PrintCase{"DeletionTimeout",
                  [] { return printedWithId(NotificationInvalidatedMessage(Txn(7), 0xA05A, true), 20); },
                  "Message(type=NOTIFICATION_INVALIDATED id=20 deleteRequestTxnId=7 notificationId=0xa05a isTimeout=1)"},
        PrintCase{"InvalidatedByCoreWithoutRequest",
                  [] { return printedWithId(NotificationInvalidatedMessage(Txn(), 0xA05A, false), 21); },
                  "Message(type=NOTIFICATION_INVALIDATED id=21 deleteRequestTxnId=INVALID_ID notificationId=0xa05a "
                  "isTimeout=0)"},
        PrintCase{"ParameterIds",
                  [] {
                      // Each UUID is followed by a semicolon, the last one included.
                      return printedWithId(CheckParamRefTimerDurationExpiredMessage(
                                               std::vector<tq::Uuid>{uuidWithEnds(0xab, 1), uuidWithEnds(0, 0xff)}),
                                           8);
                  },
                  "Message(type=CHECK_PARAM_REF_TIMER_DURATION_EXPIRED id=8 "
                  "parameterUUIDs=ab000000-0000-0000-0000-000000000001;00000000-0000-0000-0000-0000000000ff;)"},
        PrintCase{"GeneralFormWithUnnamedType",
                  [] {
                      // This constructor takes the type, a priority and a single UUID; type 3 has
                      // no printed name, so it shows as its number while the rest of the text
                      // keeps the same form.
                      return printedWithId(
                          CheckParamRefTimerDurationExpiredMessage(static_cast<MessageTypeTriggerNotification>(3),
                                                                   tq::MessagePriority::NORMAL, tq::Uuid{}),
                          1);
                  },
                  "Message(type=3 id=1 parameterUUIDs=00000000-0000-0000-0000-000000000000;)"}),
    [](const ::testing::TestParamInfo<PrintCase>& tested) { return std::string(tested.param.name); });

// Enqueues a create, a delete and then a parameter check, and expects the check to come out first
// and the create next. The check thus overtakes both waiting requests, while the earlier requests
// keep their relative order, as checked for the create.
TEST(TriggerMessages, ParameterCheckJumpsAheadOfWaitingRequests) {
    tq::MessageQueue<MessageTypeTriggerNotification> queue;
    queue.setTransactionIdGenerator(std::make_shared<tq::TransactionIdGenerator>());
    queue.enqueue(std::make_unique<NotificationCreateMessage>(1));
    queue.enqueue(std::make_unique<NotificationDeleteMessage>("A", 2));
    queue.enqueue(std::make_unique<CheckParamRefTimerDurationExpiredMessage>(tq::Uuid{}));
    EXPECT_EQ(MessageTypeTriggerNotification::CHECK_PARAM_REF_TIMER_DURATION_EXPIRED,
              queue.blockingDequeue()->getMessageType());
    EXPECT_EQ(MessageTypeTriggerNotification::NOTIFICATION_CREATE, queue.blockingDequeue()->getMessageType());
}

}  // namespace
}  // namespace qev
