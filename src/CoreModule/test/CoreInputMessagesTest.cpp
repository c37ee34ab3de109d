/*
 * Checks that each kind of core input message reports the type and priority its constructor picks,
 * and that it prints its payload in a fixed text form; it also checks the type-name table and the
 * payload getters. A table of MessageCase rows feeds one parameterized test. Each row's factory
 * builds a message, some of them with a transaction id set through `stamped`, and the test
 * compares type, priority and printed text against the row. Separate tests cover messageTypeName
 * for the values 0 to 18, the defaults ZunoInputMessage leaves in fields its constructor does not
 * set, and the getters that hand payloads back.
 */
#include "CoreModule/CreateChanneltypesMessage.h"
#include "CoreModule/ParameterUpdatedMessage.h"
#include "CoreModule/RawNotificationMessage.h"
#include "CoreModule/TimerDurationExpiredMessage.h"
#include "CoreModule/ZunoInputMessage.h"

#include <tq/testing/Printed.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using qev::MessageTypeCore;
using tq::testing::printed;
using Priority = tq::MessagePriority;
using MessagePtr = std::unique_ptr<tq::Message<MessageTypeCore>>;

// Builds the parameter whose printed form the cases expect. Its notification id 0xA013 prints in
// decimal as 40979, and its id is "p" plus the position, so position 1 gives "p1". The name is
// never set, so it prints as "name=" with nothing after it.
qev::Parameter parameter(std::uint32_t position) {
    qev::Parameter p;
    p.notificationId = 0xA013;
    p.id = "p" + std::to_string(position);
    p.position = position;
    p.numberValue = 3.0f;
    return p;
}

// The channel sets only uuid c-1, name left and type t-1. The CreateChannel case expects the
// fields it leaves alone to print as active=0, busyPrio=0 and activeNotification=null.
std::shared_ptr<qev::Channel> channel() {
    auto c = std::make_shared<qev::Channel>();
    c->setUuid("c-1");
    c->setName("left");
    c->setChannelTypeUuid("t-1");
    return c;
}

// Forwards the arguments to M's constructor, then sets the transaction id before handing the
// message back as a base-class pointer. Cases built without it print id=INVALID_ID, so
// stamped<RawNotificationMessage>(17, ...) is what makes the text read id=17.
template <typename M, typename... Args>
MessagePtr stamped(tq::TransactionId id, Args&&... args) {
    auto message = std::make_unique<M>(std::forward<Args>(args)...);
    message->setTransactionId(id);
    return message;
}

// One row of the parameterized table. `what` becomes the test instance's name, `make` builds a
// fresh message for each run, and type, priority and text are the expected results.
struct MessageCase {
    const char* what;
    std::function<MessagePtr()> make;
    MessageTypeCore type;
    Priority priority;
    std::string text;
};

class CoreInputMessage : public ::testing::TestWithParam<MessageCase> {};

// The message is built inside the test from the row's factory. The printed text must match
// exactly, including spaces and the hex case of ids.
TEST_P(CoreInputMessage, HasItsTypeAndPriorityAndPrintsItself) {
    const MessagePtr message = GetParam().make();
    EXPECT_EQ(GetParam().type, message->getMessageType());
    EXPECT_EQ(GetParam().priority, message->getPriority());
    EXPECT_EQ(GetParam().text, printed(*message));
}

// A fixed steady-clock point 123 ns after the clock's epoch. It can be compared exactly, unlike a
// value read from the running clock.
const auto steadyStart = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(123));

INSTANTIATE_TEST_SUITE_P(
    Cases, CoreInputMessage,
    ::testing::Values(
        MessageCase{"SwitchOff",
                    [] { return stamped<qev::RawNotificationMessage>(17, MessageTypeCore::NOTIFICATION_INVALIDATED, 0xA05Au); },
                    MessageTypeCore::NOTIFICATION_INVALIDATED, Priority::NORMAL,
                    "Message(type=NOTIFICATION_INVALIDATED id=17 notificationId=0xa05a)"},
        MessageCase{"SwitchOnWithoutParameters",
                    [] { return stamped<qev::RawNotificationMessage>(3, MessageTypeCore::NOTIFICATION_VALIDATED, 0xA000u); },
                    MessageTypeCore::NOTIFICATION_VALIDATED, Priority::NORMAL,
                    "Message(type=NOTIFICATION_VALIDATED id=3 notificationId=0xa000)"},
        MessageCase{"SwitchOnWithTwoParameters",
                    [] {
                        // Parameters print in vector order, each with its index. Inside a
                        // parameter the notificationId prints in decimal, while the message's own
                        // notificationId prints as lower-case hex.
                        return stamped<qev::RawNotificationMessage>(
                            4, MessageTypeCore::NOTIFICATION_VALIDATED, 0xA013u,
                            std::vector<qev::Parameter>{parameter(0), parameter(1)});
                    },
                    MessageTypeCore::NOTIFICATION_VALIDATED, Priority::NORMAL,
                    "Message(type=NOTIFICATION_VALIDATED id=4 notificationId=0xa013 parameters={"
                    " 0:(notificationId=40979 id=p0 name= position=0 numberValue=3)"
                    " 1:(notificationId=40979 id=p1 name= position=1 numberValue=3) })"},
        MessageCase{"ShowtimeExpiry",
                    [] { return std::make_unique<qev::TimerDurationExpiredMessage>(MessageTypeCore::NOTIFICATION_MINIMAL_SHOWTIME_REACHED, 0xA6D0u); },
                    MessageTypeCore::NOTIFICATION_MINIMAL_SHOWTIME_REACHED, Priority::HIGH,
                    "Message(type=NOTIFICATION_MINIMAL_SHOWTIME_REACHED id=INVALID_ID notificationId=0xa6d0)"},
        MessageCase{"RetriggerExpiryHidesItsRequestId",
                    [] {
                        // The uint8 7 is the retrigger request id. The expected text leaves it
                        // out, so printing does not show this field.
                        return std::make_unique<qev::TimerDurationExpiredMessage>(
                            MessageTypeCore::RETRIGGER_TIMER_DURATION_EXPIRED, 0xA43Bu, std::uint8_t{7});
                    },
                    MessageTypeCore::RETRIGGER_TIMER_DURATION_EXPIRED, Priority::HIGH,
                    "Message(type=RETRIGGER_TIMER_DURATION_EXPIRED id=INVALID_ID notificationId=0xa43b)"},
        MessageCase{"ExpiryWithGivenPriority",
                    [] {
                        // This overload takes the priority explicitly. Here NORMAL replaces the
                        // HIGH that the two-argument timer constructors give.
                        return std::make_unique<qev::TimerDurationExpiredMessage>(
                            MessageTypeCore::NOTIFICATION_NORMAL_SHOWTIME_REACHED, Priority::NORMAL, 0xA000u, std::uint8_t{1});
                    },
                    MessageTypeCore::NOTIFICATION_NORMAL_SHOWTIME_REACHED, Priority::NORMAL,
                    "Message(type=NOTIFICATION_NORMAL_SHOWTIME_REACHED id=INVALID_ID notificationId=0xa000)"},
        MessageCase{"CreateChannel", [] { return std::make_unique<qev::ZunoInputMessage>(channel()); },
                    MessageTypeCore::CREATE_CHANNEL, Priority::NORMAL,
                    "Message(type=CREATE_CHANNEL id=INVALID_ID channel=(uuid=c-1 name=left active=0 busyPrio=0"
                    " activeNotification=null channelType=t-1))"},
        MessageCase{"CreateChannelWithoutChannel",
                    [] { return std::make_unique<qev::ZunoInputMessage>(std::shared_ptr<qev::Channel>()); },
                    MessageTypeCore::CREATE_CHANNEL, Priority::NORMAL,
                    "Message(type=CREATE_CHANNEL id=INVALID_ID channel=null)"},
        MessageCase{"SetChannelIsActive", [] { return stamped<qev::ZunoInputMessage>(8, std::string("c-1"), true); },
                    MessageTypeCore::SET_CHANNEL_IS_ACTIVE, Priority::NORMAL,
                    "Message(type=SET_CHANNEL_IS_ACTIVE id=8 channelUuid=c-1 isActive=1)"},
        MessageCase{"SetChannelBusyPrio", [] { return std::make_unique<qev::ZunoInputMessage>(std::string("c-1"), 300u); },
                    MessageTypeCore::SET_CHANNEL_BUSYPRIO, Priority::NORMAL,
                    "Message(type=SET_CHANNEL_BUSYPRIO id=INVALID_ID channelUuid=c-1 busyPrio=300)"},
        MessageCase{"SetChannelIsActiveAndBusyPrio",
                    [] { return std::make_unique<qev::ZunoInputMessage>(std::string("c-1"), false, 12u); },
                    MessageTypeCore::SET_CHANNEL_IS_ACTIVE_AND_BUSYPRIO, Priority::NORMAL,
                    "Message(type=SET_CHANNEL_IS_ACTIVE_AND_BUSYPRIO id=INVALID_ID channelUuid=c-1 isActive=0 busyPrio=12)"},
        MessageCase{"SetNotificationConfirmed", [] { return std::make_unique<qev::ZunoInputMessage>(std::string("n-9")); },
                    MessageTypeCore::SET_NOTIFICATION_CONFIRMED, Priority::NORMAL,
                    "Message(type=SET_NOTIFICATION_CONFIRMED id=INVALID_ID notificationUuid=n-9)"},
        MessageCase{"SetNotificationConfirmedWhileWaiting",
                    [] {
                        // ACCEPTED_WHILE_WAITING adds acceptedWhileWaiting=1 to the text. The
                        // SetNotificationConfirmed case built without a promise prints no such
                        // field.
                        return stamped<qev::ZunoInputMessage>(5, std::string("n-9"),
                                                              qev::ConfirmationPromise::ACCEPTED_WHILE_WAITING);
                    },
                    MessageTypeCore::SET_NOTIFICATION_CONFIRMED, Priority::NORMAL,
                    "Message(type=SET_NOTIFICATION_CONFIRMED id=5 notificationUuid=n-9 acceptedWhileWaiting=1)"},
        MessageCase{"PresentationStartedHidesItsTimePoint",
                    [] { return std::make_unique<qev::ZunoInputMessage>(0xA05Au, steadyStart); },
                    MessageTypeCore::PRESENTATION_OF_ACTIVE_NOTIFICATION_STARTED, Priority::NORMAL,
                    "Message(type=PRESENTATION_OF_ACTIVE_NOTIFICATION_STARTED id=INVALID_ID notificationId=0xa05a)"},
        MessageCase{"ParameterUpdated", [] { return std::make_unique<qev::ParameterUpdatedMessage>(parameter(2)); },
                    MessageTypeCore::PARAMETER_UPDATED, Priority::NORMAL,
                    "Message(type=PARAMETER_UPDATED id=INVALID_ID parameter=(notificationId=40979 id=p2 name= position=2"
                    " numberValue=3))"},
        MessageCase{"CreateNoChanneltypes",
                    [] { return std::make_unique<qev::CreateChanneltypesMessage>(std::vector<qev::ChannelType>{}); },
                    MessageTypeCore::CREATE_CHANNELTYPES, Priority::HIGH,
                    "Message(type=CREATE_CHANNELTYPES id=INVALID_ID channeltypes={{ }})"},
        MessageCase{"CreateTwoChanneltypes",
                    [] {
                        // Stamping with 0 prints id=0 rather than INVALID_ID, so zero counts as a
                        // set transaction id.
                        return stamped<qev::CreateChanneltypesMessage>(
                            0, std::vector<qev::ChannelType>{{"t-1", "PrimaryDisplay"}, {"t-2", "Audio"}});
                    },
                    MessageTypeCore::CREATE_CHANNELTYPES, Priority::HIGH,
                    "Message(type=CREATE_CHANNELTYPES id=0 channeltypes={{ 0:(uuid=t-1 name=PrimaryDisplay)"
                    " 1:(uuid=t-2 name=Audio) }})"},
        MessageCase{"PlainProvideService",
                    [] { return std::make_unique<tq::Message<MessageTypeCore>>(MessageTypeCore::PROVIDE_ZUNO_SERVICE); },
                    MessageTypeCore::PROVIDE_ZUNO_SERVICE, Priority::NORMAL,
                    "Message(type=PROVIDE_ZUNO_SERVICE id=INVALID_ID)"},
        MessageCase{"UnnamedTypeAsNumber",
                    [] { return std::make_unique<tq::Message<MessageTypeCore>>(static_cast<MessageTypeCore>(200)); },
                    static_cast<MessageTypeCore>(200), Priority::NORMAL, "Message(type=200 id=INVALID_ID)"}),
    [](const ::testing::TestParamInfo<MessageCase>& tested) { return std::string(tested.param.what); });

// `names` is indexed by the numeric enum value. Every value from 0 to 17 must map to exactly this
// string, and 18 must have none. Adding a message type therefore needs a new entry here and a
// raised loop bound.
TEST(CoreMessageType, EveryValueUpTo17HasItsNameAndNoneAfter) {
    const char* names[] = {"UNKNOWN",
                           "STOP",
                           "NOTIFICATION_VALIDATED",
                           "NOTIFICATION_INVALIDATED",
                           "NOTIFICATION_NORMAL_SHOWTIME_REACHED",
                           "CREATE_CHANNEL",
                           "SET_CHANNEL_IS_ACTIVE",
                           "SET_CHANNEL_BUSYPRIO",
                           "SET_CHANNEL_IS_ACTIVE_AND_BUSYPRIO",
                           "SET_NOTIFICATION_CONFIRMED",
                           "PROVIDE_ZUNO_SERVICE",
                           "NOTIFICATION_MINIMAL_SHOWTIME_REACHED",
                           "NOTIFICATION_SHORTENED_SHOWTIME_REACHED",
                           "HEALTH",
                           "PARAMETER_UPDATED",
                           "RETRIGGER_TIMER_DURATION_EXPIRED",
                           "CREATE_CHANNELTYPES",
                           "PRESENTATION_OF_ACTIVE_NOTIFICATION_STARTED"};
    // The bound 18 equals the number of entries in `names`; the streamed value tells which index
    // failed.
    for (int value = 0; value < 18; ++value) {
        EXPECT_STREQ(names[value], messageTypeName(static_cast<MessageTypeCore>(value))) << value;
    }
    // One past the last named value returns nullptr. The UnnamedTypeAsNumber case shows that such
    // values print as a plain number.
    EXPECT_EQ(nullptr, messageTypeName(static_cast<MessageTypeCore>(18)));
}

// The busy-prio constructor sets only channel uuid and busy prio. Every other getter must return
// its empty default: false, 0, an empty string, null, and the epoch time point.
TEST(ZunoInputMessage, LeavesTheFieldsOfOtherTypesEmpty) {
    const qev::ZunoInputMessage busy(std::string("c-1"), 5u);
    EXPECT_FALSE(busy.getIsActive());
    EXPECT_EQ(0u, busy.getNotificationId());
    EXPECT_TRUE(busy.getNotificationUuid().empty());
    EXPECT_EQ(nullptr, busy.getChannel());
    EXPECT_EQ(std::chrono::steady_clock::time_point(), busy.getPresentationStartedTimePoint());
    EXPECT_EQ(5u, busy.getBusyPrio());

    // The presentation-start constructor in turn fills only notification id and time point,
    // leaving channel uuid and busy prio empty.
    const qev::ZunoInputMessage started(0xA05Au, steadyStart);
    EXPECT_EQ(steadyStart, started.getPresentationStartedTimePoint());
    EXPECT_EQ(0xA05Au, started.getNotificationId());
    EXPECT_TRUE(started.getChannelUuid().empty());
    EXPECT_EQ(0u, started.getBusyPrio());
}

TEST(CoreInputMessages, PayloadsAreTakenOverAndHandedOut) {
    // Without a retrigger request id the timer message reports 0 for it.
    qev::TimerDurationExpiredMessage expiry(MessageTypeCore::NOTIFICATION_SHORTENED_SHOWTIME_REACHED, 0xA001u);
    EXPECT_EQ(0u, expiry.getRetriggerRequestId());
    EXPECT_EQ(0xA001u, expiry.getNotificationId());

    // The parameters go in as a braced list. Element 1 must compare equal to a freshly built
    // parameter(1), so order and content are kept.
    qev::RawNotificationMessage on(MessageTypeCore::NOTIFICATION_VALIDATED, 0xA013u, {parameter(0), parameter(1)});
    EXPECT_EQ(0xA013u, on.getNotificationId());
    ASSERT_EQ(2u, on.getParameters().size());
    EXPECT_EQ(parameter(1), on.getParameters()[1]);

    auto shared = channel();
    const qev::ZunoInputMessage create(shared);
    // Equality of the shared pointers shows that the message holds the same channel object the
    // sender built, not a copy.
    EXPECT_EQ(shared, create.getChannel()) << "the channel stays shared with the sender";

    qev::CreateChanneltypesMessage types(std::vector<qev::ChannelType>{{"t-1", "HUD"}});
    // Takes the vector out of what getChanneltypes returns. Only the taken vector is checked
    // afterwards.
    auto taken = std::move(types.getChanneltypes());
    ASSERT_EQ(1u, taken.size());
    EXPECT_EQ("HUD", taken[0].getName());

    const qev::ParameterUpdatedMessage updated(parameter(3));
    // getParameter must hand back a value equal to the one given to the constructor.
    EXPECT_EQ(parameter(3), updated.getParameter());
}

}  // namespace
