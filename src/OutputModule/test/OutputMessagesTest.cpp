// The output messages: how each prints itself for the log, and what the notification copy of
// an ACTIVE_NOTIFICATION_CHANGED message shares with the core's notification.

#include <tq/testing/Printed.h>
#include "OutputModule/ActiveNotificationChangedMessage.h"
#include "OutputModule/ChannelEvent.h"
#include "OutputModule/ChannelTypeEvent.h"
#include "OutputModule/NotificationEvent.h"
#include "OutputModule/ParameterEvent.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using qev::ChannelEvent;
using qev::MessageTypeOutput;
using tq::testing::printed;

// Only uuid, name and notification id are set; the presentation state keeps the view's default,
// which prints as presentation_initialized in the expected lines below.
std::shared_ptr<qev::NotificationOutputObject> notificationView(const std::string& uuid, const std::string& name,
                                                                std::uint32_t id) {
    auto view = std::make_shared<qev::NotificationOutputObject>();
    view->setUuid(uuid);
    view->setName(name);
    view->setNotificationId(id);
    return view;
}

// The uuid is the name plus "-uuid", so "primary" gives primary-uuid; active and busyPrio 3 are
// fixed, which is why every channel line below shows active=1 busyPrio=3.
std::shared_ptr<qev::ChannelOutputObject> channelView(const std::string& name,
                                                      std::shared_ptr<qev::NotificationOutputObject> shown,
                                                      std::shared_ptr<qev::ChanneltypeOutputObject> type) {
    auto view = std::make_shared<qev::ChannelOutputObject>();
    view->setUuid(name + "-uuid");
    view->setName(name);
    view->setActive(true);
    view->setBusyPrio(3);
    view->setActiveNotification(std::move(shown));
    view->setChannelType(std::move(type));
    return view;
}

// Entry i gets uuid "n" followed by i, an empty name and id 0xA000 + i, so 12 entries run from n0
// with 0xA000 to n11 with 0xA00B; 0 entries leave the list empty.
std::shared_ptr<qev::VehicleStatusNotificationOutputObject> elementView(std::size_t entries) {
    auto view = std::make_shared<qev::VehicleStatusNotificationOutputObject>("vs", "VehicleStatusObject", "/vs");
    for (std::size_t i = 0; i < entries; ++i) {
        view->addVehicleStatusnotification(notificationView("n" + std::to_string(i), "", 0xA000 + i));
    }
    return view;
}

// A message built for one case, stamped with transaction id 7.
struct PrintCase {
    // Becomes the generated test's name suffix, so it must be a valid identifier and differ from
    // every other case's.
    const char* name;
    // Returns the message through its base type; the expected lines show that the derived members
    // are printed all the same.
    std::function<std::unique_ptr<tq::Message<MessageTypeOutput>>()> make;
    std::string line;
};

// Builds M from the arguments and sets transaction id 7, which is why each expected line holds
// id=7 where an unstamped message prints INVALID_ID.
template <typename M, typename... Args>
std::unique_ptr<tq::Message<MessageTypeOutput>> stamped(Args&&... args) {
    auto message = std::make_unique<M>(std::forward<Args>(args)...);
    message->setTransactionId(7);
    return message;
}

// Shared by several cases: channels print this view's uuid as channelType=type-uuid, while the
// channel type case prints its uuid and name.
const auto TYPE = std::make_shared<qev::ChanneltypeOutputObject>("type-uuid", "PrimaryDisplay", "/type");

const PrintCase PRINT_CASES[] = {
    {"DeletedChannelShowsNeitherChannelNorUuid", [] { return stamped<ChannelEvent>(std::string("gone-uuid")); },
     "Message(type=CHANNEL_DELETED id=7 channel=null channelsToUpdate={ { }})"},
    {"ChangedChannelsListTheirViewsAndEmptyEntries",
     [] {
         // The list's null entry keeps its index and prints as 1:null; a channel prints its
         // notification by name and its type by uuid.
         return stamped<ChannelEvent>(ChannelEvent::ChannelList{
             channelView("primary", notificationView("n1", "Fuel low", 0xA05A), TYPE), nullptr});
     },
     "Message(type=ACTIVE_NOTIFICATION_CHANGED id=7 channel=null channelsToUpdate={ { 0:(uuid=primary-uuid "
     "name=primary active=1 busyPrio=3 activeNotification=Fuel low channelType=type-uuid) 1:null }})"},
    {"ChannelShowingANamelessNotificationWritesNull",
     [] {
         // A notification with an empty name prints as activeNotification=null, the same text as
         // no notification; a null type prints channelType=null.
         return stamped<ChannelEvent>(channelView("audio", notificationView("n1", "", 0xA05A), nullptr),
                                      MessageTypeOutput::CHANNEL_UPDATED);
     },
     "Message(type=CHANNEL_UPDATED id=7 channel=(uuid=audio-uuid name=audio active=1 busyPrio=3 "
     "activeNotification=null channelType=null) channelsToUpdate={ { }})"},
    {"ChannelType", [] { return stamped<qev::ChannelTypeEvent>(TYPE, MessageTypeOutput::CHANNELTYPE_CREATED); },
     "Message(type=CHANNELTYPE_CREATED id=7 channelType=(uuid=type-uuid name=PrimaryDisplay))"},
    {"ChannelTypeEventWithoutView",
     [] { return stamped<qev::ChannelTypeEvent>(nullptr, MessageTypeOutput::CHANNELTYPE_CREATED); },
     "Message(type=CHANNELTYPE_CREATED id=7 channelType=null)"},
    {"CreatedNotificationWithTheVehicleStatusElement",
     [] {
         // One real entry and then a null one: entries print only uuid and hex id, the null one as
         // 1:null, and the notification's id prints in hex as 0xA05A.
         auto element = elementView(1);
         element->addVehicleStatusnotification(nullptr);
         return stamped<qev::NotificationEvent>(notificationView("n1", "Fuel low", 0xA05A), element);
     },
     "Message(type=NOTIFICATION_CREATED id=7 notification=(uuid=n1 name=Fuel low id=0xA05A "
     "presentationState=presentation_initialized) vehicleStatusNotifications=(vehicleStatusNotification={ "
     "0:(uuid=n0 id=0xA000) 1:null }))"},
    {"DeletedNotificationWithoutElementView",
     [] { return stamped<qev::NotificationEvent>(std::string("n1"), nullptr); },
     "Message(type=NOTIFICATION_DELETED id=7 notificationUuid=n1 vehicleStatusNotifications=null)"},
    {"AnnouncedElementWithoutList",
     [] {
         auto element = elementView(0);
         // Even with its list set to null, the element prints an empty list { } rather than null.
         element->setVehicleStatusNotifications(nullptr);
         // A message built from the element alone takes the
         // VEHICLE_STATUS_NOTIFICATION_ELEMENT_CREATED type.
         return stamped<qev::NotificationEvent>(element);
     },
     "Message(type=VEHICLE_STATUS_NOTIFICATION_ELEMENT_CREATED id=7 vehicleStatusNotifications="
     "(vehicleStatusNotification={ }))"},
    {"UpdatedNotification",
     [] {
         auto view = notificationView("n1", "Fuel low", 0xA05A);
         // SHORTENED_DURATION_REACHED prints as the service text
         // reached_reduced_presentation_duration, not as its enumerator's name.
         view->setPresentationState(qev::NotificationOutputObject::PresentationState::SHORTENED_DURATION_REACHED);
         return stamped<qev::NotificationEvent>(view, MessageTypeOutput::NOTIFICATION_UPDATED);
     },
     "Message(type=NOTIFICATION_UPDATED id=7 notification=(uuid=n1 name=Fuel low id=0xA05A "
     "presentationState=reached_reduced_presentation_duration))"},
    {"ConfirmationAcceptedWhileWaiting",
     [] {
         // Id 0 prints as 0x0 and the empty name as a bare name=, unlike a channel's notification,
         // which prints null for an empty name.
         return stamped<qev::NotificationEvent>(notificationView("n1", "", 0), MessageTypeOutput::CONFIRM_NOTIFICATION,
                                                qev::ConfirmationPromise::ACCEPTED_WHILE_WAITING);
     },
     "Message(type=CONFIRM_NOTIFICATION id=7 notification=(uuid=n1 name= id=0x0 "
     "presentationState=presentation_initialized) acceptedWhileWaiting=1)"},
    {"DeletedParameterEndsWithItsUuid", [] { return stamped<qev::ParameterEvent>(std::string("p1")); },
     "Message(type=PARAMETER_DELETED id=7 uuid=p1)"},
    {"ParameterEventWithoutView",
     [] { return stamped<qev::ParameterEvent>(nullptr, MessageTypeOutput::PARAMETER_UPDATED); },
     "Message(type=PARAMETER_UPDATED id=7 parameter=null)"},
    {"ParameterWithoutValuesEndsAfterItsPosition",
     [] {
         auto view = std::make_shared<qev::ParameterOutputObject>();
         view->setUuid("p1");
         view->setName("range");
         // The parameter prints notificationId in decimal: 0xA05A is 41050.
         view->notificationId = 0xA05A;
         view->position = 2;
         // With no optional value set, the line ends right after position=2.
         return stamped<qev::ParameterEvent>(view, MessageTypeOutput::PARAMETER_CREATED);
     },
     "Message(type=PARAMETER_CREATED id=7 parameter=(notificationId=41050 id=p1 name=range position=2))"},
    {"ParameterWritesItsPresentValuesInTheirOrder",
     [] {
         // Values are set here in one order and printed in a fixed other one: distance, time,
         // temperature, speed, text, number; notificationId and position print their default 0.
         auto view = std::make_shared<qev::ParameterOutputObject>();
         view->setUuid("p1");
         view->setName("all");
         view->numberValue = 2.5f;
         view->textValue = "text";
         view->speedUnit = "kmPerHour";
         view->speedValue = 88.25f;
         view->temperatureUnit = "C";
         view->temperatureValue = -3.5f;
         view->timeUnit = "H24";
         view->timeValue = "12:30";
         view->distanceUnit = "km";
         view->distanceValue = 12;
         return stamped<qev::ParameterEvent>(view, MessageTypeOutput::PARAMETER_CREATED);
     },
     "Message(type=PARAMETER_CREATED id=7 parameter=(notificationId=0 id=p1 name=all position=0 distanceValue=12 "
     "distanceUnit=km timeValue=12:30 timeUnit=H24 temperatureValue=-3.5 temperatureUnit=C speedValue=88.25 "
     "speedUnit=kmPerHour textValue=text numberValue=2.5))"},
};

class OutputMessagePrint : public ::testing::TestWithParam<PrintCase> {};

// Compares the whole printed form of a freshly made message with the case's line.
TEST_P(OutputMessagePrint, WritesItsLogForm) {
    EXPECT_EQ(GetParam().line, printed(*GetParam().make()));
}

INSTANTIATE_TEST_SUITE_P(Output, OutputMessagePrint, ::testing::ValuesIn(PRINT_CASES),
                         [](const ::testing::TestParamInfo<PrintCase>& tested) { return std::string(tested.param.name); });

TEST(OutputMessages, VehicleStatusElementNumbersItsEntriesInDecimal) {
    // Twelve entries: indices print in decimal while ids print in hex, so index 10 holds id
    // 0xA00A; only the end of the line is checked, and the whole line is streamed on failure.
    const auto line = printed(*stamped<qev::NotificationEvent>(elementView(12)));
    EXPECT_NE(std::string::npos, line.find(" 9:(uuid=n9 id=0xA009) 10:(uuid=n10 id=0xA00A) 11:(uuid=n11 id=0xA00B) })"))
        << line;
}

TEST(OutputMessages, TypesPrintTheirNamesAndUnknownOnesTheirNumber) {
    // A named type prints its name; 22 prints as the bare number, both alone and as a message's
    // type, and a message whose transaction id was never set prints id=INVALID_ID.
    EXPECT_EQ("PARAMETER_DELETED", printed(MessageTypeOutput::PARAMETER_DELETED));
    EXPECT_EQ("22", printed(static_cast<MessageTypeOutput>(22)));
    EXPECT_EQ("Message(type=22 id=INVALID_ID)",
              printed(tq::Message<MessageTypeOutput>(static_cast<MessageTypeOutput>(22))));
}

// The texts are the web service's attribute values: a view must publish exactly these.
TEST(NotificationOutputObject, StatesAndNecessitiesHaveTheServiceTextsAndOthersNone) {
    using View = qev::NotificationOutputObject;
    // Indexed by enum value: values 0 to 6 have service texts, and 7 has none and gives an empty
    // string.
    const std::vector<std::string> states = {"presentation_initialized",
                                             "presentation_started",
                                             "reached_minimal_presentation_duration",
                                             "reached_reduced_presentation_duration",
                                             "reached_normal_presentation_duration",
                                             "presentation_finished",
                                             "presentation_postponed",
                                             ""};
    // Each index is cast to the enum, so the vector's order must follow the enumerators' values.
    for (std::uint32_t value = 0; value < states.size(); ++value) {
        EXPECT_EQ(states[value], View::getPresentationStateText(static_cast<View::PresentationState>(value))) << value;
    }
    // Values 0 and 4 have no text; 1 to 3 map to the service's confirmation texts.
    const std::vector<std::string> necessities = {"", "ConfirmationRequired", "ConfirmationNotRequired",
                                                  "ConfirmationOptional", ""};
    for (std::uint32_t value = 0; value < necessities.size(); ++value) {
        EXPECT_EQ(necessities[value],
                  View::getConfirmationNecessityText(static_cast<View::ConfirmationNecessity>(value)))
            << value;
    }
    // A default view starts in presentation_initialized and, for confirmation, in
    // ConfirmationOptional.
    const View view;
    EXPECT_EQ("presentation_initialized", view.getPresentationState());
    EXPECT_EQ("ConfirmationOptional", view.getUserConfirmationRequired());
}

TEST(ActiveNotificationChangedMessage, HoldsACopyWithParametersOfItsOwn) {
    qev::Notification core;
    core.setId(0xA05A);
    core.setName("Fuel low");
    core.setPriority(5);
    core.setIsHistoryNotification(true);
    core.setShowState(qev::Notification::ShowState::SHOWN);
    auto parameter = std::make_shared<qev::Parameter>();
    parameter->textValue = "Anna";
    core.setParameters({parameter});

    const qev::ActiveNotificationChangedMessage message(core);
    parameter->textValue = "changed by the core";  // the core updates its parameters in place
    // getActiveNotification returns a value, so changes to copy do not reach the message.
    auto copy = message.getActiveNotification();

    EXPECT_EQ(MessageTypeOutput::ACTIVE_NOTIFICATION_CHANGED, message.getMessageType());
    EXPECT_EQ(core.getUuid(), copy.getUuid());
    EXPECT_EQ(0xA05Au, copy.getId());
    EXPECT_EQ(5u, copy.getPriority());
    EXPECT_TRUE(copy.isHistoryNotification());
    EXPECT_EQ(qev::Notification::ShowState::SHOWN, copy.getShowState());
    ASSERT_EQ(1u, copy.getParameters().size());
    // The copy's parameter is a different object that still holds Anna, so the core's later edit
    // did not reach it.
    EXPECT_NE(parameter, copy.getParameters().front());
    EXPECT_EQ("Anna", copy.getParameters().front()->textValue);

    // Changing the returned copy leaves the message's priority at 5, yet copies taken from the
    // message share its parameter objects, as the next check shows.
    copy.setPriority(99);
    EXPECT_EQ(5u, message.getActiveNotification().getPriority());
    EXPECT_EQ(copy.getParameters().front(), message.getActiveNotification().getParameters().front());
    // Without a stamped id the message prints INVALID_ID, and it prints the notification exactly
    // as the core's own print does, uuid included.
    EXPECT_EQ("Message(type=ACTIVE_NOTIFICATION_CHANGED id=INVALID_ID activeNotification=" + printed(core) + ")",
              printed(message));
}

}  // namespace
