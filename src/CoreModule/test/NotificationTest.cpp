/*
 * Unit tests for the Notification record on its own: initial values, reset, uuid generation, copy,
 * comparison, URI, setters and printing. expectInitialValues is the one baseline used both for a
 * new record and for a record after reset. changeEverything first moves each member away from that
 * baseline, so the reset test shows that reset restores every member. Enum members are read back
 * as raw numbers, so the tests fix their numeric codes, including codes outside the enumerations.
 */
#include "CoreModule/Notification.h"

#include <tq/testing/Printed.h>

#include <gtest/gtest.h>

#include <ios>

namespace {

using qev::Notification;
using tq::testing::printed;

// The uuid is checked only for length 36, the length of the hyphenated form used in the comparison
// test. The name 4294967295 is the decimal text of the initial id 0xFFFFFFFF.
void expectInitialValues(const Notification& n) {
    EXPECT_EQ(36u, n.getUuid().size());
    EXPECT_EQ("4294967295", n.getName());
    EXPECT_EQ(0xFFFFFFFFu, n.getId());
    EXPECT_EQ(0u, n.getPriority());
    EXPECT_EQ(4u, static_cast<unsigned>(n.getDisplacementBehaviour()));
    EXPECT_EQ(0u, n.getMinimalShowtime());
    EXPECT_EQ(0u, n.getShortenedShowtime());
    EXPECT_EQ(0u, n.getNormalShowtime());
    EXPECT_EQ(0u, static_cast<unsigned>(n.getConfirmationPossibility()));
    EXPECT_EQ(0u, static_cast<unsigned>(n.getRepeatStrategy()));
    EXPECT_TRUE(n.getChannelTypes().empty());
    EXPECT_FALSE(n.isVehicleStatus());
    EXPECT_FALSE(n.isRetriggerNotification());
    EXPECT_EQ(0u, n.getRetriggerRequestId());
    EXPECT_FALSE(n.waitsForRetriggering());
    EXPECT_FALSE(n.wasConfirmedByUser());
    EXPECT_FALSE(n.wasInRepeatBucket());
    EXPECT_EQ(1u, static_cast<unsigned>(n.getUserConfirmationRequired()));
    EXPECT_FALSE(n.isValid());
    EXPECT_TRUE(n.getClassifications().empty());
    EXPECT_TRUE(n.getParameters().empty());
    EXPECT_EQ(0u, static_cast<unsigned>(n.getShowState()));
    EXPECT_EQ(0u, static_cast<unsigned>(n.getPresentationState()));
    EXPECT_EQ(0u, n.getShowAt());
    EXPECT_FALSE(n.isActiveNotification());
    EXPECT_FALSE(n.isFilteredNotification());
    EXPECT_FALSE(n.isHistoryNotification());
    EXPECT_TRUE(n.getMasterChannelType().empty());
    EXPECT_EQ(-1, n.getGroup());
}

// Sets every member away from its initial value.
void changeEverything(Notification& n) {
    n.setName("0xA05A");
    n.setId(0xA05A);
    n.setPriority(48);
    n.setDisplacementBehaviour(Notification::DisplacementBehaviour::IMMEDIATELY);
    n.setMinimalShowtime(1);
    n.setShortenedShowtime(4);
    n.setNormalShowtime(255);
    n.setConfirmationPossibility(Notification::ConfirmationPossibility::POSSIBLE);
    n.setRepeatStrategy(Notification::RepeatStrategy::TO_REPEAT_BUCKET);
    n.setChannelTypes({"PrimaryDisplay", "Audio"});
    n.setIsVehicleStatus(true);
    n.setIsRetriggerNotification(true);
    n.setRetriggerRequestId(9);
    n.setWaitsForRetriggering(true);
    n.setConfirmedByUser(true);
    n.setWasInRepeatBucket(true);
    n.setUserConfirmationRequired(Notification::ConfirmationNecessity::OPTIONAL);
    n.setIsValid(true);
    n.setClassifications({"PersistentVehicleDefect"});
    // The record holds the only share of this new Parameter, which lets the reset test count
    // owners.
    n.setParameters({std::make_shared<qev::Parameter>()});
    n.setShowState(Notification::ShowState::SHORTENED_SHOWTIME_REACHED);
    n.setPresentationState(Notification::PresentationState::POSTPONED);
    n.setShowAt(0x1234567890ull);
    n.setIsActiveNotification(true);
    n.setIsFilteredNotification(true);
    n.setIsHistoryNotification(true);
    n.setMasterChannelType("PrimaryDisplay");
    n.setGroup(179);
}

TEST(Notification, NewRecordHasTheInitialValues) { expectInitialValues(Notification()); }

// Reset also draws a fresh uuid, so the first one is kept for comparison.
TEST(Notification, ResetRestoresEveryInitialValueWithANewUuid) {
    Notification n;
    const std::string firstUuid = n.getUuid();
    changeEverything(n);
    const auto parameter = n.getParameters().front();
    // There are two owners here: the record's parameter vector and the local pointer. After reset
    // the count drops to 1, which shows that the vector was emptied rather than left holding the
    // old pointer.
    ASSERT_EQ(2, parameter.use_count());

    n.reset();

    expectInitialValues(n);
    EXPECT_NE(firstUuid, n.getUuid());
    EXPECT_EQ(1, parameter.use_count()) << "reset drops the record's share of its parameters";
}

TEST(Notification, NewRecordsHaveDifferentUuids) { EXPECT_NE(Notification().getUuid(), Notification().getUuid()); }

TEST(Notification, CopyKeepsUuidAndSharesParameters) {
    Notification source;
    changeEverything(source);
    source.getParameters().front()->numberValue = 1.0f;

    const Notification copy(source);

    EXPECT_TRUE(copy == source.getUuid());
    EXPECT_EQ(source.getName(), copy.getName());
    EXPECT_EQ(source.getShowAt(), copy.getShowAt());
    EXPECT_EQ(source.getChannelTypes(), copy.getChannelTypes());
    EXPECT_EQ(source.getGroup(), copy.getGroup());
    // copy is const, yet its parameter can be written because the vector holds
    // shared_ptr<Parameter>. The write shows up through source, so the copy shares the same
    // Parameter objects rather than cloning them.
    copy.getParameters().front()->numberValue = 2.0f;
    EXPECT_EQ(2.0f, source.getParameters().front()->numberValue);
}

// The uuid is compared byte for byte: an upper-case variant and one missing its last character
// both differ. The id overload compares the number itself.
TEST(Notification, ComparesUuidByExactBytesAndIdByValue) {
    Notification n;
    n.setUuid("0a1b2c3d-0000-4000-8000-00000000abcd");
    n.setId(0xA05A);
    EXPECT_TRUE(n == std::string("0a1b2c3d-0000-4000-8000-00000000abcd"));
    EXPECT_FALSE(n == std::string("0A1B2C3D-0000-4000-8000-00000000ABCD"));
    EXPECT_FALSE(n == std::string("0a1b2c3d-0000-4000-8000-00000000abc"));
    EXPECT_TRUE(n == 0xA05Au);
    EXPECT_FALSE(n == 0xA05Bu);
}

// getUri appends the uuid to a fixed prefix without checking or escaping it. A space and a slash
// pass through, and an empty uuid leaves the prefix with its trailing slash.
TEST(Notification, UriIsThePrefixFollowedByTheUuidUnchanged) {
    Notification n;
    n.setUuid("Odd Uuid/x");
    EXPECT_EQ("/Veldran/notifications/Odd Uuid/x", n.getUri());
    n.setUuid("");
    EXPECT_EQ("/Veldran/notifications/", n.getUri());
}

// The setters neither check nor clamp enum values: codes 7 and 99 read back unchanged.
TEST(Notification, SettersStoreValuesOutsideTheEnumerations) {
    Notification n;
    n.setDisplacementBehaviour(static_cast<Notification::DisplacementBehaviour>(7));
    n.setShowState(static_cast<Notification::ShowState>(99));
    EXPECT_EQ(7u, static_cast<unsigned>(n.getDisplacementBehaviour()));
    EXPECT_EQ(99u, static_cast<unsigned>(n.getShowState()));
}

TEST(Notification, VectorSettersReplaceAndAddersAppend) {
    Notification n;
    n.setChannelTypes({"Audio"});
    n.addChannelType("HUD");
    // getChannelTypes returns a modifiable reference, so this insert changes the record itself.
    // The expected vector shows that setChannelTypes replaced the old contents and addChannelType
    // appended.
    n.getChannelTypes().insert(n.getChannelTypes().begin(), "PrimaryDisplay");
    EXPECT_EQ((std::vector<std::string>{"PrimaryDisplay", "Audio", "HUD"}), n.getChannelTypes());
    n.setChannelTypes({"SecondaryDisplay"});
    EXPECT_EQ(std::vector<std::string>{"SecondaryDisplay"}, n.getChannelTypes());

    n.addClassification("PersistentVehicleDefect");
    n.addClassification("DynamicVeldran");
    EXPECT_EQ((std::vector<std::string>{"PersistentVehicleDefect", "DynamicVeldran"}), n.getClassifications());
}

TEST(Notification, PrintsIdInUpperCaseHexAndPriorityInDecimal) {
    Notification n;
    n.setUuid("u-1");
    n.setName("name");
    n.setId(0x1F);
    n.setPriority(10);
    EXPECT_EQ("(uuid=u-1 name=name id=0x1F priority=10 isValid=0 isVehicleStatus=0)", printed(n));

    n.setId(0xA05A);
    n.setPriority(48);
    n.setIsValid(true);
    // Printing through a LogStream directly checks that writing the id in hex leaves the stream in
    // decimal afterwards: 255 must come out as 255, not ff.
    tq::log::LogStream stream(nullptr, tq::log::LogLevel::INFO);
    stream << n << " next=" << 255;
    EXPECT_EQ("(uuid=u-1 name=name id=0xA05A priority=48 isValid=1 isVehicleStatus=0) next=255", stream.str())
        << "the stream is left in decimal";
}

}  // namespace
