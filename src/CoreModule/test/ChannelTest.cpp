/*
 * Unit tests pin down how a channel type forwards its active notification to the channels it
 * holds, how channels compare, print and start out, and how a vehicle status notification element
 * stores, hands out and copies its notification list. A fixture builds one type holding three
 * channels, each already showing an old, recognized notification. Each test can then tell which
 * channels a later set reached by checking both the pointer and the changed flag. Most checks
 * compare shared pointers, so they test object identity rather than equal contents.
 */
#include "CoreModule/Channel.h"
#include "CoreModule/ChannelType.h"
#include "CoreModule/Notification.h"
#include "CoreModule/VehicleStatusNotificationElement.h"

#include <tq/testing/Printed.h>

#include <gtest/gtest.h>

namespace {

using qev::Channel;
using qev::ChannelType;
using qev::Notification;
using qev::VehicleStatusNotificationElement;
using tq::testing::printed;

// Only uuid and active are set; name, busy priority and channel type uuid stay at the defaults
// that NewChannelIsEmptyAndInactive checks.
std::shared_ptr<Channel> makeChannel(const std::string& uuid, bool active) {
    auto channel = std::make_shared<Channel>();
    channel->setUuid(uuid);
    channel->setActive(active);
    return channel;
}

// The uuid is left to the Notification itself; the element tests rely on it to tell notifications
// apart.
std::shared_ptr<Notification> makeNotification(std::uint32_t id) {
    auto n = std::make_shared<Notification>();
    n->setId(id);
    return n;
}

// A channel type with three channels of which the second is inactive, each of them
// showing an old notification with its changed flag recognized.
class ChannelTypeWithChannels : public ::testing::Test {
protected:
    // Each channel gets the old notification and is recognized before being added, so every
    // changed flag starts false; the inactive c2 holds old too, which shows when a type-level set
    // skipped it.
    void SetUp() override {
        for (auto& channel : channels) {
            channel->setActiveNotification(old);
            channel->setActiveNotificationRecognized();
            type.addChannel(channel);
        }
    }

    ChannelType type{"type-uuid", "PrimaryDisplay"};
    std::shared_ptr<Notification> old = makeNotification(1);
    std::shared_ptr<Notification> shown = makeNotification(2);
    // Order matters: tests index c1, c2 and c3 as 0, 1 and 2, and index 1 is the inactive one.
    std::vector<std::shared_ptr<Channel>> channels{makeChannel("c1", true), makeChannel("c2", false),
                                                   makeChannel("c3", true)};
};

TEST_F(ChannelTypeWithChannels, SettingANotificationReachesOnlyTheActiveChannels) {
    // The type raises its own changed flag as well as that of each active channel it forwards to.
    type.setActiveNotification(shown);

    EXPECT_EQ(shown, type.getActiveNotification());
    EXPECT_TRUE(type.getActiveNotificationChanged());
    EXPECT_EQ(shown, channels[0]->getActiveNotification());
    EXPECT_TRUE(channels[0]->getActiveNotificationChanged());
    EXPECT_EQ(old, channels[1]->getActiveNotification());
    EXPECT_FALSE(channels[1]->getActiveNotificationChanged());
    EXPECT_EQ(shown, channels[2]->getActiveNotification());
    EXPECT_TRUE(channels[2]->getActiveNotificationChanged());
}

TEST_F(ChannelTypeWithChannels, AnEmptyNotificationClearsTypeAndActiveChannels) {
    type.setActiveNotification(shown);
    // Type and c1 are recognized first, so their later true flags can only come from the null set.
    type.setActiveNotificationRecognized();
    channels[0]->setActiveNotificationRecognized();

    // Null is forwarded like any other notification: active channels drop theirs, while c2 still
    // holds old.
    type.setActiveNotification(nullptr);

    EXPECT_EQ(nullptr, type.getActiveNotification());
    EXPECT_TRUE(type.getActiveNotificationChanged());
    EXPECT_EQ(nullptr, channels[0]->getActiveNotification());
    EXPECT_TRUE(channels[0]->getActiveNotificationChanged());
    EXPECT_EQ(old, channels[1]->getActiveNotification());
    EXPECT_EQ(nullptr, channels[2]->getActiveNotification());
}

TEST_F(ChannelTypeWithChannels, SettingTheSameNotificationMarksTheChangeAgain) {
    type.setActiveNotification(shown);
    type.setActiveNotificationRecognized();
    EXPECT_FALSE(type.getActiveNotificationChanged());
    // No comparison with the current notification is made, so setting the same pointer again
    // raises the flag.
    type.setActiveNotification(shown);
    EXPECT_TRUE(type.getActiveNotificationChanged());
}

TEST_F(ChannelTypeWithChannels, AnAddedChannelKeepsWhatItShowedUntilTheNextSet) {
    type.setActiveNotification(shown);
    auto late = makeChannel("c4", true);
    // Adding a channel does not push the type's current notification to it; late stays null and
    // unflagged until the next set.
    type.addChannel(late);
    EXPECT_EQ(nullptr, late->getActiveNotification());
    EXPECT_FALSE(late->getActiveNotificationChanged());

    type.setActiveNotification(old);
    EXPECT_EQ(old, late->getActiveNotification());
}

TEST_F(ChannelTypeWithChannels, RemoveChannelTakesOnlyTheFirstExactMatch) {
    // A second channel with uuid c1 is appended, so removal must take the first match, the
    // fixture's channels[0], and leave the appended one last.
    type.addChannel(makeChannel("c1", true));
    type.removeChannel("c1");
    auto left = type.getChannels();
    ASSERT_EQ(3u, left.size());
    EXPECT_EQ(channels[1], left[0]);
    EXPECT_EQ(channels[2], left[1]);
    EXPECT_EQ("c1", left[2]->getUuid());
    EXPECT_EQ(old, channels[0]->getActiveNotification()) << "the removed channel keeps its notification";

    // Uuid matching is case sensitive and an unknown uuid is ignored, so neither call changes the
    // count of three.
    type.removeChannel("C2");
    type.removeChannel("nobody");
    EXPECT_EQ(3u, type.getChannels().size());
}

TEST_F(ChannelTypeWithChannels, CopiesShareNotificationAndChannels) {
    type.setActiveNotification(shown);
    // The copy keeps uuid, name, notification pointer, changed flag and channel pointers, so its
    // channels are the same objects, not duplicates.
    const ChannelType copy(type);
    EXPECT_EQ("type-uuid", copy.getUuid());
    EXPECT_EQ("PrimaryDisplay", copy.getName());
    EXPECT_TRUE(copy.getActiveNotificationChanged());
    EXPECT_EQ(shown, copy.getActiveNotification());
    EXPECT_EQ(channels[0], copy.getChannels()[0]);
}

TEST(ChannelType, PrintsUuidAndNameAndBuildsItsUri) {
    const ChannelType type("t-1", "Audio");
    // The printed form holds only uuid and name; the uri is a fixed prefix followed by the uuid.
    EXPECT_EQ("(uuid=t-1 name=Audio)", printed(type));
    EXPECT_EQ("/Veldran/channeltypes/t-1", type.getUri());
}

// The channel's own setter ignores the active flag; only the type's forwarding skips inactive
// channels.
TEST(Channel, SettingANotificationMarksTheChangeEvenWhenInactive) {
    Channel channel;
    EXPECT_FALSE(channel.getActiveNotificationChanged());
    channel.setActiveNotification(makeNotification(5));
    EXPECT_TRUE(channel.getActiveNotificationChanged());
    channel.setActiveNotificationRecognized();
    channel.setActiveNotification(nullptr);
    EXPECT_TRUE(channel.getActiveNotificationChanged());
    EXPECT_EQ(nullptr, channel.getActiveNotification());
}

TEST(Channel, IsEqualByUuidOnly) {
    auto a = makeChannel("same", true);
    auto b = makeChannel("same", false);
    b->setBusyPrio(7);
    // a and b differ in active state and busy priority yet compare equal; comparison with a string
    // is also by uuid and is case sensitive.
    EXPECT_TRUE(*a == *b);
    EXPECT_TRUE(*a == std::string("same"));
    EXPECT_FALSE(*a == std::string("SAME"));
    EXPECT_FALSE(*a == *makeChannel("other", true));
}

TEST(Channel, PrintsItsNotificationIdInDecimalOrNullAndItsNameEscaped) {
    Channel channel;
    channel.setUuid("c-1");
    channel.setName("left");
    channel.setActive(true);
    channel.setBusyPrio(3);
    channel.setChannelTypeUuid("t-1");
    EXPECT_EQ("(uuid=c-1 name=left active=1 busyPrio=3 activeNotification=null channelType=t-1)", printed(channel));
    // 0xA05A must print as 41050, its decimal value; before this, the missing notification printed
    // as null.
    channel.setActiveNotification(makeNotification(0xA05A));
    channel.setActive(false);
    EXPECT_EQ("(uuid=c-1 name=left active=0 busyPrio=3 activeNotification=41050 channelType=t-1)", printed(channel));
    EXPECT_EQ("/Veldran/channels/c-1", channel.getUri());
    // A display client names its channels: a line break cannot forge a second log line.
    channel.setName("left\nCORE fake");
    // Only the control character is escaped, as a backslash, x and two hex digits; the space and
    // capitals pass unchanged.
    EXPECT_EQ("(uuid=c-1 name=left\\x0aCORE fake active=0 busyPrio=3 activeNotification=41050 channelType=t-1)",
              printed(channel));
}

TEST(Channel, NewChannelIsEmptyAndInactive) {
    const Channel channel;
    EXPECT_TRUE(channel.getUuid().empty());
    EXPECT_TRUE(channel.getName().empty());
    EXPECT_TRUE(channel.getChannelTypeUuid().empty());
    EXPECT_FALSE(channel.isActive());
    EXPECT_EQ(0u, channel.getBusyPrio());
    EXPECT_EQ(nullptr, channel.getActiveNotification());
}

TEST(VehicleStatusNotificationElement, HandsOutItsOwnList) {
    VehicleStatusNotificationElement element("VehicleStatusObject");
    // The element makes its own 36-character uuid, the length of a textual UUID, and builds its
    // uri from it.
    EXPECT_EQ(36u, element.getUuid().size());
    EXPECT_EQ("VehicleStatusObject", element.getName());
    EXPECT_EQ("/Veldran/vehicleStatusNotifications/" + element.getUuid(), element.getUri());

    // The getter returns a pointer to the live list rather than a snapshot; front() is only valid
    // because the add before it ran.
    const auto list = element.getVehicleStatusNotifications();
    EXPECT_TRUE(element.addVehicleStatusnotification(makeNotification(1)));
    EXPECT_TRUE(element.addVehicleStatusnotification(list->front()));
    EXPECT_EQ(2u, list->size()) << "no duplicate check, and the handed-out list sees additions";
}

TEST(VehicleStatusNotificationElement, RemoveTakesTheFirstMatchAndKeepsTheOrder) {
    VehicleStatusNotificationElement element("VehicleStatusObject");
    // Removing from an empty list reports false.
    EXPECT_FALSE(element.removeVehicleStatusNotification("anything"));
    auto a = makeNotification(1), b = makeNotification(2), c = makeNotification(3);
    for (const auto& n : {a, b, c}) {
        element.addVehicleStatusnotification(n);
    }
    // A uuid with one extra character does not match, so only the whole uuid counts.
    EXPECT_FALSE(element.removeVehicleStatusNotification(b->getUuid() + "x"));
    EXPECT_TRUE(element.removeVehicleStatusNotification(b->getUuid()));
    // After removal the order is a then c, compared element by element as pointers.
    EXPECT_EQ((VehicleStatusNotificationElement::NotificationList{a, c}), *element.getVehicleStatusNotifications());
}

TEST(VehicleStatusNotificationElement, CopyHoldsCopiesOfTheNotifications) {
    VehicleStatusNotificationElement source("VehicleStatusObject");
    source.addVehicleStatusnotification(makeNotification(1));
    source.addVehicleStatusnotification(makeNotification(2));

    // Unlike ChannelType, copying this element copies each notification: pointers differ while
    // uuids match, and the copy's list is separate from the source's.
    const VehicleStatusNotificationElement copy(source);
    EXPECT_EQ(source.getUuid(), copy.getUuid());
    auto& copied = *copy.getVehicleStatusNotifications();
    auto& original = *source.getVehicleStatusNotifications();
    ASSERT_EQ(2u, copied.size());
    for (std::size_t i = 0; i < copied.size(); ++i) {
        EXPECT_NE(original[i], copied[i]);
        EXPECT_EQ(original[i]->getUuid(), copied[i]->getUuid());
    }
    // Changing a copied notification leaves the original's priority at its default of 0, and a
    // later add to the source leaves the copy at two.
    copied[0]->setPriority(99);
    EXPECT_EQ(0u, original[0]->getPriority());
    source.addVehicleStatusnotification(makeNotification(3));
    EXPECT_EQ(2u, copied.size());
}

}  // namespace
