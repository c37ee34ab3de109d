// Registries of the arbitration state: channel types, channels, the vehicle-status element
// and the order of channel types in a publication.

#include "ArbitrationDriver.h"
#include <tq/testing/Printed.h>

#include "CoreModule/testsupport/CatalogueEntries.h"
#include "CoreModule/testsupport/RecordingStateObserver.h"

#include <tq/testing/TestLogging.h>

#include <gtest/gtest.h>

namespace {

using qev::Channel;
using qev::ChannelType;
using qev::QevState;
using qev::testing::ArbitrationDriver;
using qev::testing::makeCatalogueNotification;
using tq::testing::printed;

// Builds an active channel. Passing an empty channel-type uuid produces the WithoutChannelType
// refusal below.
std::shared_ptr<Channel> makeChannel(const std::string& uuid, const std::string& name, const std::string& typeUuid) {
    auto channel = std::make_shared<Channel>();
    channel->setUuid(uuid);
    channel->setName(name);
    channel->setChannelTypeUuid(typeUuid);
    channel->setActive(true);
    return channel;
}

// A state with the channel type "PrimaryDisplay" registered, its logger recorded.
class RegistryTest : public ::testing::Test {
protected:
    // The logger and observer are set before "PrimaryDisplay" is registered. The ASSERT stops the
    // test before its body if that registration fails.
    void SetUp() override {
        state.setLogger(tq::testing::makeLogger("CORE"));
        state.setQevStateObserver(observer);
        ASSERT_TRUE(state.addChannelType(primary));
    }

    // Declared before state, so it is built before the state and destroyed after it, and captures
    // the state's log output.
    ara::log::LogCapture logs;
    std::shared_ptr<qev::testing::RecordingStateObserver> observer =
        std::make_shared<qev::testing::RecordingStateObserver>();
    QevState state;
    // Registered in SetUp. Every channel-type refusal checks that it is still the only and first
    // entry.
    std::shared_ptr<ChannelType> primary = std::make_shared<ChannelType>("primary-type-uuid", "PrimaryDisplay");
};

// warning is the start of the expected log line; the record printed by printed is appended when
// channelType is not null.
struct ChannelTypeRefusal {
    const char* name;
    std::shared_ptr<ChannelType> channelType;
    const char* warning;
};

class ChannelTypeRefusalTest : public RegistryTest, public ::testing::WithParamInterface<ChannelTypeRefusal> {};

TEST_P(ChannelTypeRefusalTest, IsRefusedWithAWarningAndLeavesTheRegistry) {
    const auto& refusal = GetParam();
    EXPECT_FALSE(state.addChannelType(refusal.channelType));
    // For the null row nothing is appended, so the warning must match on its own.
    const std::string record = refusal.channelType ? printed(*refusal.channelType) : "";
    EXPECT_TRUE(logs.contains(refusal.warning + record)) << refusal.warning;
    ASSERT_EQ(1u, state.getSupportedChannelTypes().size());
    EXPECT_EQ(primary, state.getSupportedChannelTypes().front());
}

// A known uuid is refused even under a new name ("Audio"). A known name is refused even under a
// new uuid. Both duplicate rows reuse what SetUp registered.
INSTANTIATE_TEST_SUITE_P(
    Registry, ChannelTypeRefusalTest,
    ::testing::Values(
        ChannelTypeRefusal{"Missing", nullptr, "ChannelType can not be created. ChannelType is invalid."},
        ChannelTypeRefusal{"WithoutName", std::make_shared<ChannelType>("uuid-2", ""),
                           "ChannelType has either no name, or no UUID set: "},
        ChannelTypeRefusal{"WithoutUuid", std::make_shared<ChannelType>("", "Audio"),
                           "ChannelType has either no name, or no UUID set: "},
        ChannelTypeRefusal{"KnownUuid", std::make_shared<ChannelType>("primary-type-uuid", "Audio"),
                           "ChannelType with this UUID already exists: "},
        ChannelTypeRefusal{"KnownNameUnderAnotherUuid", std::make_shared<ChannelType>("uuid-2", "PrimaryDisplay"),
                           "ChannelType with this name already exists: "}),
    [](const ::testing::TestParamInfo<ChannelTypeRefusal>& tested) { return std::string(tested.param.name); });

// addChannelTypes adds in list order and stops at the second entry, whose name duplicates
// PrimaryDisplay, and returns false. Audio stays at index 1 and HUD is never added. An empty list
// adds nothing and returns true.
TEST_F(RegistryTest, AddingChannelTypesStopsAtTheFirstRefusalKeepingTheOnesBefore) {
    EXPECT_FALSE(state.addChannelTypes(
        {ChannelType("audio-uuid", "Audio"), ChannelType("hud-uuid", "PrimaryDisplay"), ChannelType("x-uuid", "HUD")}));
    ASSERT_EQ(2u, state.getSupportedChannelTypes().size());
    EXPECT_EQ("Audio", state.getSupportedChannelTypes()[1]->getName());
    EXPECT_TRUE(state.addChannelTypes({}));
}

struct ChannelRefusal {
    const char* name;
    std::shared_ptr<Channel> channel;
    const char* warning;  // "%s" stands for the channel's record
};

class ChannelRefusalTest : public RegistryTest, public ::testing::WithParamInterface<ChannelRefusal> {
protected:
    // The known channel is registered, then the observer is cleared. Only output from the refused
    // call can then show up in lines().
    void SetUp() override {
        RegistryTest::SetUp();
        ASSERT_TRUE(state.addChannel(makeChannel("known-uuid", "known", "primary-type-uuid")));
        observer->clear();
    }
};

// A refused channel leaves the registry at one channel and sends nothing to the observer.
TEST_P(ChannelRefusalTest, IsRefusedWithAWarningAndReportsNothing) {
    const auto& refusal = GetParam();
    EXPECT_FALSE(state.addChannel(refusal.channel));
    std::string warning = refusal.warning;
    const auto placeholder = warning.find("%s");
    // Only warnings holding "%s" get the printed channel. So the null row never dereferences its
    // channel.
    if (placeholder != std::string::npos) {
        warning.replace(placeholder, 2, printed(*refusal.channel));
    }
    EXPECT_TRUE(logs.contains(warning)) << warning;
    EXPECT_EQ(1u, state.getChannels().size());
    EXPECT_TRUE(observer->lines().empty());
}

// The invalid-channel warning lists name, uuid and channel type, all empty for the null row. The
// UnknownChannelType row names the type uuid that was not registered.
INSTANTIATE_TEST_SUITE_P(
    Registry, ChannelRefusalTest,
    ::testing::Values(
        ChannelRefusal{"Missing", nullptr, "Channel can not be created. Channel is invalid. Name: uuid: channeltype:"},
        ChannelRefusal{"WithoutChannelType", makeChannel("new-uuid", "new", ""),
                       "Channel can not be created. Channel is invalid. Name:new uuid:new-uuid channeltype:"},
        ChannelRefusal{"KnownUuid", makeChannel("known-uuid", "other", "primary-type-uuid"),
                       "Channel with this UUID already exists: %s"},
        ChannelRefusal{"UnknownChannelType", makeChannel("new-uuid", "new", "audio-type-uuid"),
                       "Channel can not be created. Specified ChannelType does not exist: audio-type-uuid"}),
    [](const ::testing::TestParamInfo<ChannelRefusal>& tested) { return std::string(tested.param.name); });

// With primary switched off, 0xA05A waits. Setting the channel active and its busy prio in one
// call updates the channel but shows nothing and adds no trace line. All three setters return
// false for an unknown uuid.
TEST(ChannelActivation, ActiveAndBusyPrioTogetherNeverPullANotificationIn) {
    ArbitrationDriver driver;
    driver.switchChannel("primary", false);
    driver.validate(0xA05A);
    auto& state = driver.state();
    const auto reported = driver.trace().size();

    EXPECT_TRUE(state.setChannelIsActiveAndBusyPrio("primary-uuid", true, 7));

    const auto channel = state.getChannelByUuid("primary-uuid");
    EXPECT_TRUE(channel->isActive());
    EXPECT_EQ(7u, channel->getBusyPrio());
    EXPECT_FALSE(channel->getActiveNotification());
    EXPECT_TRUE(state.getActiveNotifications().empty());
    EXPECT_EQ(reported, driver.trace().size());
    EXPECT_FALSE(state.setChannelIsActiveAndBusyPrio("unknown-uuid", true, 7));
    EXPECT_FALSE(state.setChannelBusyPrio("unknown-uuid", 7));
    EXPECT_FALSE(state.setChannelIsActive("unknown-uuid", true));
}

// With primary switched off, 0xA064 is not shown on audio either, although audio is active. It
// waits, and the log names the missing channel type.
TEST(ChannelActivation, MasterChannelTypeWithOnlyInactiveChannelsKeepsTheNotificationWaiting) {
    ArbitrationDriver driver;
    driver.switchChannel("primary", false);
    driver.validate(0xA064);

    EXPECT_TRUE(driver.state().getActiveNotifications().empty());
    EXPECT_FALSE(driver.state().getChannelByUuid("audio-uuid")->getActiveNotification());
    EXPECT_TRUE(driver.logs().contains(
        "There is no channel registered with a needed channelType for the notificationid=0xA064"));
}

// removeChannel succeeds once and fails for an unknown uuid. The channel type loses the channel,
// but its active notification stays and 0xA05A remains active.
TEST(ChannelRemoval, ReportsTheDeletionButKeepsWhatTheChannelTypeShows) {
    ArbitrationDriver driver;
    driver.validate(0xA05A);
    auto& state = driver.state();

    EXPECT_TRUE(state.removeChannel("primary-uuid"));
    EXPECT_FALSE(state.removeChannel("primary-uuid"));

    EXPECT_EQ("channelDeleted primary-uuid", driver.trace().back());
    EXPECT_FALSE(state.getChannelByUuid("primary-uuid"));
    const auto primary = state.getChannelTypeByName("PrimaryDisplay");
    EXPECT_TRUE(primary->getChannels().empty());
    EXPECT_EQ(0xA05Au, primary->getActiveNotification()->getId());
    EXPECT_TRUE(state.checkIfNotificationIsActive(0xA05A));
}

// compareChannelTypes must be a strict ordering. It is false for a type compared with itself. A
// type showing a more important notification comes first, a notification's master channel type
// comes before its other types, and a type showing nothing comes last.
TEST(ChannelTypeOrder, IsAStrictOrderThatPutsTheMasterChannelTypeOfANotificationFirst) {
    auto shown = makeCatalogueNotification(0xA064);  // master PrimaryDisplay
    auto other = makeCatalogueNotification(0xA43B);  // same priority and displacement behaviour
    auto moreImportant = makeCatalogueNotification(0xA15B);
    // Each type gets the uuid name + "-uuid". So audio and otherAudio share name and uuid and
    // differ only in the notification they show.
    const auto showing = [](const std::string& name, std::shared_ptr<qev::Notification> n) {
        auto type = std::make_shared<ChannelType>(name + "-uuid", name);
        type->setActiveNotification(std::move(n));
        return type;
    };
    const auto master = showing("PrimaryDisplay", shown);
    const auto audio = showing("Audio", shown);
    const auto otherAudio = showing("Audio", other);
    const auto better = showing("PrimaryDisplay", moreImportant);
    const auto idle = showing("HUD", nullptr);

    EXPECT_FALSE(QevState::compareChannelTypes(master, master));
    EXPECT_FALSE(QevState::compareChannelTypes(idle, idle));
    EXPECT_TRUE(QevState::compareChannelTypes(master, audio));
    EXPECT_FALSE(QevState::compareChannelTypes(audio, master));
    EXPECT_TRUE(QevState::compareChannelTypes(better, master));
    EXPECT_TRUE(QevState::compareChannelTypes(audio, idle));
    EXPECT_FALSE(QevState::compareChannelTypes(idle, audio));
    // Equally ranked notifications are ordered one way only.
    EXPECT_NE(QevState::compareChannelTypes(audio, otherAudio), QevState::compareChannelTypes(otherAudio, audio));
}

// createVehicleStatusNotificationElement announces the existing element with its list size.
// reinitialize silently replaces the element with a new uuid, the same name and an empty list. It
// also empties every registry, including the channel types.
TEST(VehicleStatusElement, IsAnnouncedOnRequestAndReplacedSilentlyOnReinitialisation) {
    ArbitrationDriver driver;
    driver.validate(0xA064);
    auto& state = driver.state();
    const auto element = state.getVehicleStatusNotificationElement();
    ASSERT_EQ(1u, element->getVehicleStatusNotifications()->size());

    EXPECT_TRUE(state.createVehicleStatusNotificationElement());
    EXPECT_EQ("vehicleStatusNotificationElementCreated VehicleStatusObject lists 1", driver.trace().back());

    const auto reported = driver.trace().size();
    EXPECT_TRUE(state.reinitialize());
    EXPECT_EQ(reported, driver.trace().size());
    EXPECT_NE(element->getUuid(), state.getVehicleStatusNotificationElement()->getUuid());
    EXPECT_EQ("VehicleStatusObject", state.getVehicleStatusNotificationElement()->getName());
    EXPECT_TRUE(state.getVehicleStatusNotificationElement()->getVehicleStatusNotifications()->empty());
    EXPECT_TRUE(state.getNotifications().empty());
    EXPECT_TRUE(state.getActiveNotifications().empty());
    EXPECT_TRUE(state.getReadyNotifications().empty());
    EXPECT_TRUE(state.getSupportedChannelTypes().empty());
    EXPECT_TRUE(state.getChannels().empty());
}

// Without an observer, the element cannot be announced and the call returns false.
TEST(VehicleStatusElement, IsNotAnnouncedWithoutObserver) {
    QevState state;
    EXPECT_FALSE(state.createVehicleStatusNotificationElement());
}

}  // namespace
