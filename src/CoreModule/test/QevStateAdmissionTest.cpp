// Admission rules of the arbitration state: which shown notification an incoming one may
// displace, the refusals of a switch-on, the order of the ready list, and the lists a
// notification leaves when it is shown again.

#include "ArbitrationDriver.h"
#include <tq/testing/Printed.h>

#include "CoreModule/testsupport/CatalogueEntries.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using qev::Notification;
using qev::testing::ArbitrationDriver;
using qev::testing::makeCatalogueNotification;
using tq::testing::printed;
using ShowState = Notification::ShowState;

// Each row sets up one displacement decision. It gives the incoming and shown catalogue ids and
// whether each came from the repeat bucket. It also gives the shown one's show state, the
// contested channel type, whether same-group displacement is allowed, and the expected verdict.
// name becomes the test name's suffix.
struct DisplacementCase {
    const char* name;
    unsigned incomingId;
    bool incomingFromRepeatBucket;
    unsigned shownId;
    bool shownFromRepeatBucket;
    ShowState shownState;
    const char* channelType;
    bool sameGroupDisplaces;
    bool displaces;
};

class DisplacementRule : public ::testing::TestWithParam<DisplacementCase> {};

// The two notifications are never switched on. The check works only on the records passed in, and
// the test sets the shown one's show state and repeat-bucket flag by hand.
TEST_P(DisplacementRule, DecidesWhetherTheIncomingTakesTheChannelType) {
    const auto& c = GetParam();
    ArbitrationDriver driver;
    auto incoming = makeCatalogueNotification(c.incomingId);
    incoming->setWasInRepeatBucket(c.incomingFromRepeatBucket);
    auto shown = makeCatalogueNotification(c.shownId);
    shown->setWasInRepeatBucket(c.shownFromRepeatBucket);
    // The shown state picks the phase each row tests: SHOWN is before the minimal show time,
    // MINIMAL after it, and SHORTENED after the shortened show time.
    shown->setShowState(c.shownState);

    EXPECT_EQ(c.displaces,
              driver.state().displacementBehaviourCheck(incoming, shown, c.channelType, c.sameGroupDisplaces));
}

// These short aliases keep each case row on a single line of the table below.
constexpr auto SHOWN = ShowState::SHOWN;
constexpr auto MINIMAL = ShowState::MINIMAL_SHOWTIME_REACHED;
constexpr auto SHORTENED = ShowState::SHORTENED_SHOWTIME_REACHED;

// The rows come in four groups: the priority rule on a master channel type, a channel type that is
// nobody's master, group displacement, and the repeat bucket. The lambda turns each row's name
// into the test name, so names must be unique and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Admission, DisplacementRule,
    ::testing::Values(
        // Priority rule on a master channel type, neither from the repeat bucket.
        DisplacementCase{"Behaviour1AtOnce", 0xA011, false, 0xA064, false, SHOWN, "PrimaryDisplay", false, true},
        DisplacementCase{"Behaviour2NotDuringMinimal", 0xA15B, false, 0xA064, false, SHOWN, "PrimaryDisplay", false, false},
        DisplacementCase{"Behaviour2AfterMinimal", 0xA15B, false, 0xA064, false, MINIMAL, "PrimaryDisplay", false, true},
        DisplacementCase{"Behaviour3NotAfterMinimal", 0xA10A, false, 0xA064, false, MINIMAL, "PrimaryDisplay", false, false},
        DisplacementCase{"Behaviour3AfterShortened", 0xA10A, false, 0xA064, false, SHORTENED, "PrimaryDisplay", false, true},
        DisplacementCase{"EqualPriorityNotAfterMinimal", 0xA43B, false, 0xA064, false, MINIMAL, "PrimaryDisplay", false, false},
        DisplacementCase{"EqualPriorityAfterShortened", 0xA43B, false, 0xA064, false, SHORTENED, "PrimaryDisplay", false, true},
        DisplacementCase{"LessImportantEvenBehaviour1OnlyAfterShortened", 0xA093, false, 0xA064, false, MINIMAL,
                         "PrimaryDisplay", false, false},
        // A channel type that is nobody's master goes after the minimal show time.
        DisplacementCase{"NobodysMasterNotDuringMinimal", 0xA43B, false, 0xA064, false, SHOWN, "Audio", false, false},
        DisplacementCase{"NobodysMasterAfterMinimal", 0xA43B, false, 0xA064, false, MINIMAL, "Audio", false, true},
        DisplacementCase{"ChannelTypeNotShared", 0xA011, false, 0xA064, false, SHORTENED, "Audio", false, false},
        // Groups displace at once, but only where the caller lets them.
        DisplacementCase{"SameGroupAtOnce", 0xA06B, false, 0xA06D, false, SHOWN, "PrimaryDisplay", true, true},
        DisplacementCase{"SameGroupNotWhenRefilling", 0xA06B, false, 0xA06D, false, SHOWN, "PrimaryDisplay", false, false},
        DisplacementCase{"NoGroupIsNoGroup", 0xA43B, false, 0xA064, false, SHOWN, "PrimaryDisplay", true, false},
        // The repeat bucket.
        DisplacementCase{"BothFromRepeatBucketAfterShortened", 0xA093, true, 0xA064, true, SHORTENED,
                         "PrimaryDisplay", false, true},
        DisplacementCase{"BothFromRepeatBucketNotAfterMinimal", 0xA011, true, 0xA064, true, MINIMAL, "PrimaryDisplay",
                         false, false},
        DisplacementCase{"ShownFromRepeatBucketAlways", 0xA093, false, 0xA064, true, SHOWN, "PrimaryDisplay", false, true},
        DisplacementCase{"IncomingFromRepeatBucketNeedsRepeatStrategy2", 0xA011, true, 0xA064, false, SHORTENED,
                         "PrimaryDisplay", false, false},
        DisplacementCase{"IncomingFromRepeatBucketOverRepeatStrategy2", 0xA011, true, 0xA093, false, SHORTENED,
                         "PrimaryDisplay", false, true}),
    [](const ::testing::TestParamInfo<DisplacementCase>& tested) { return std::string(tested.param.name); });

// Two refusals that return false and leave only a log line. First, "Audio" is not shared by the
// pair, the same pair as the ChannelTypeNotShared row. Second, the incoming displacement behaviour
// is forced to UNDEFINED.
TEST(DisplacementRuleLogs, ChannelTypeMissingInOneOfThemAndUndefinedBehaviour) {
    ArbitrationDriver driver;
    auto incoming = makeCatalogueNotification(0xA011);
    auto shown = makeCatalogueNotification(0xA064);
    EXPECT_FALSE(driver.state().displacementBehaviourCheck(incoming, shown, "Audio", false));
    EXPECT_TRUE(driver.logs().contains("Displacement behavior invalid, one or both of the notifications (incoming: " +
                                       std::to_string(0xA011) + ", active: " + std::to_string(0xA064) +
                                       "don't contain the channel type Audio"));

    // The pair is now checked on PrimaryDisplay, the channel type of the Behaviour1AtOnce row. The
    // refusal here comes from the UNDEFINED behaviour, not from the channel type.
    incoming->setDisplacementBehaviour(Notification::DisplacementBehaviour::UNDEFINED);
    EXPECT_FALSE(driver.state().displacementBehaviourCheck(incoming, shown, "PrimaryDisplay", false));
    EXPECT_TRUE(driver.logs().contains("Invalid displacement behavior of notification " + printed(*incoming)));
}

// A default-constructed Notification is refused for its id. Both refusals happen before anything
// reaches the observer, so the trace and the notification map stay empty.
TEST(Admission, RefusesAMissingRecordAndTheInvalidId) {
    ArbitrationDriver driver;
    auto unassigned = std::make_shared<Notification>();

    EXPECT_FALSE(driver.state().addValidNotification(nullptr));
    EXPECT_FALSE(driver.state().addValidNotification(unassigned));

    EXPECT_TRUE(driver.logs().contains("Notification can not be added because it is null."));
    EXPECT_TRUE(driver.logs().contains("Notification can not be added because the ID is not valid: " +
                                       printed(*unassigned)));
    EXPECT_TRUE(driver.trace().empty());
    EXPECT_TRUE(driver.state().getNotifications().empty());
}

// A second switch-on of a notification that is valid and not waiting for a retrigger is refused.
// The stored object is not replaced: the map keeps one entry and the same pointer, and no trace
// line is added.
TEST(Admission, RefusesASecondSwitchOnOfAValidNotificationThatWaitsForNoRetrigger) {
    ArbitrationDriver driver;
    driver.validate(0xA05A);
    const auto known = driver.notification(0xA05A);
    // The trace length is read after the first switch-on, so any line from the refused call would
    // show up as growth.
    const auto reported = driver.trace().size();

    EXPECT_FALSE(driver.state().addValidNotification(makeCatalogueNotification(0xA05A)));

    EXPECT_TRUE(driver.logs().contains(
        "Notification with id=0xA05A is already in the map and valid but does not wait for retriggering."));
    EXPECT_EQ(reported, driver.trace().size());
    EXPECT_EQ(1u, driver.state().getNotifications().size());
    EXPECT_EQ(known, driver.notification(0xA05A));
}

// The name is built from the hex id and the priority, here "0xA064 P: 48". Of the two
// notifications switched on, only 0xA064 ends up in the vehicle-status element's list.
TEST(Admission, NamesTheNotificationAfterItsPriorityAndListsVehicleStatusNotifications) {
    ArbitrationDriver driver;
    driver.validate(0xA064);
    driver.validate(0xA05A);

    const auto vehicleStatus = driver.notification(0xA064);
    EXPECT_EQ("0xA064 P: 48", vehicleStatus->getName());
    EXPECT_TRUE(driver.logs().contains("Created notification: 0xA064 P: 48"));
    const auto listed = driver.state().getVehicleStatusNotificationElement()->getVehicleStatusNotifications();
    ASSERT_EQ(1u, listed->size());
    EXPECT_EQ(vehicleStatus, listed->front());
}

TEST(Admission, ReadyListIsOrderedByPriorityThenDisplacementBehaviourThenArrival) {
    ArbitrationDriver driver;
    // All four channels are switched off first. Nothing can be shown, so every notification
    // switched on stays in the ready list and its order can be read.
    for (const auto* channel : {"primary", "secondary", "audio", "hud"}) {
        driver.switchChannel(channel, false);
    }
    // The arrival order puts 0xA064 before 0xA43B to test the first-come tie-break. It puts 0xA1A1
    // before 0xA011 to show that displacement behaviour outranks arrival.
    for (const unsigned id : {0xA064u, 0xA1A1u, 0xA43Bu, 0xA011u, 0xA15Bu}) {
        driver.validate(id);
    }

    std::vector<unsigned> order;
    for (const auto& n : driver.state().getReadyNotifications()) {
        order.push_back(n->getId());
    }
    // 0xA011 and 0xA1A1 share priority 4: displacement behaviour 1 before 3; 0xA064 and
    // 0xA43B share priority and behaviour: first come, first served.
    EXPECT_EQ((std::vector<unsigned>{0xA011, 0xA1A1, 0xA15B, 0xA064, 0xA43B}), order);
}

// A notification without channel types is logged and still queued in the ready list. Only its
// switch-off removes it from the ready list and the map, and reports the deletion.
TEST(Admission, NotificationWithoutChannelTypesWaitsUntilItsSwitchOffRemovesIt) {
    ArbitrationDriver driver;
    driver.validate(0xA0C0);
    EXPECT_TRUE(driver.logs().contains("Notification has no channels defined: A0C0"));
    ASSERT_EQ(1u, driver.state().getReadyNotifications().size());

    driver.invalidate(0xA0C0);
    EXPECT_TRUE(driver.state().getReadyNotifications().empty());
    EXPECT_TRUE(driver.state().getNotifications().empty());
    EXPECT_EQ("notificationDeleted 0xA0C0", driver.trace().back());
}

// 0xA43B with repeat strategy 2 (not a catalogue combination) reaches the one path on which
// a notification that came from the repeat bucket is queued in the ready list: a retrigger
// after it was shown to its end.
TEST(Admission, NotificationShownAgainLeavesBothWaitingLists) {
    ArbitrationDriver driver;
    auto retrigger = makeCatalogueNotification(0xA43B);
    retrigger->setRepeatStrategy(Notification::RepeatStrategy::TO_REPEAT_BUCKET);
    // The prepared record itself is switched on. The later checks of its repeat-bucket flag and
    // presentation state read this same object.
    driver.validate(retrigger);
    driver.reportStart(0xA43B);
    // Four seconds of showing is past the shortened show time. That is the point after which
    // 0xA011 may take PrimaryDisplay, as the next line's comment says.
    driver.advanceTo(4s);
    driver.validate(0xA011);  // displaces it after its shortened show time: repeat bucket
    ASSERT_TRUE(retrigger->wasInRepeatBucket());
    driver.reportStart(0xA011);
    driver.advanceTo(5s);
    driver.confirm(0xA011);  // frees PrimaryDisplay: it is shown again from the repeat bucket
    ASSERT_TRUE(driver.state().checkIfNotificationIsActive(0xA43B));
    driver.reportStart(0xA43B);
    driver.advanceTo(11s);  // shown to its end
    ASSERT_EQ(Notification::PresentationState::FINISHED, retrigger->getPresentationState());
    // A switch-off followed by a switch-on at the same instant acts as the retrigger. It happens
    // after the presentation has finished, as asserted just above.
    driver.invalidate(0xA43B);
    driver.validate(0xA43B);  // retriggered: queued in the ready list and shown at once

    // Being shown at once means the notification went through the ready list and was taken out
    // again. Its earlier stay in the repeat bucket leaves no entry behind either.
    EXPECT_TRUE(driver.state().checkIfNotificationIsActive(0xA43B));
    EXPECT_TRUE(driver.state().getReadyNotifications().empty());
    EXPECT_TRUE(driver.state().getRepeatBucket().empty());
}

}  // namespace
