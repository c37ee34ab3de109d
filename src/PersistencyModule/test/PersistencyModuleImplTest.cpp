/*
 * Tests PersistencyModuleImpl through its life cycle and its four interfaces. Each test gets a new
 * module owned by a shared pointer, plus a log capture. initialized() gives the module a logger
 * and initializes it, which loads the compiled-in timeouts, channel types and trigger mappings.
 * The tests check what is served before and after initialize, the debug dump written during
 * initialize, trigger-key lookup, and that the interfaces handed out are weak pointers to the
 * module.
 */
#include "PersistencyModule/PersistencyModuleImpl.h"

#include <tq/testing/TestLogging.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using ara::log::LogCapture;
using ara::log::LogLevel;
using qev::PersistencyModuleImpl;

const std::vector<std::string> CHANNEL_TYPES{"PrimaryDisplay", "SecondaryDisplay", "Audio", "HUD"};

class PersistencyModule : public ::testing::Test {
protected:
    // initialize fails without a logger, so the logger is set first; the dump test expects its
    // context "PERS" on every record.
    std::shared_ptr<PersistencyModuleImpl> initialized() {
        module->setLogger(tq::testing::makeLogger("PERS"));
        EXPECT_TRUE(module->initialize());
        return module;
    }

    LogCapture capture;
    // make_shared is used because the interface getters hand out weak pointers to the module, and
    // those need a shared owner.
    std::shared_ptr<PersistencyModuleImpl> module = std::make_shared<PersistencyModuleImpl>();
};

TEST_F(PersistencyModule, ServesNothingBeforeInitialize) {
    EXPECT_EQ(tq::ModuleStatus::CREATED, module->getStatus());
    EXPECT_EQ(0u, module->getServiceInitialTimeout());
    EXPECT_EQ(0u, module->getServiceGeneralTimeout());
    EXPECT_EQ(0u, module->getServiceStartUpDelay());
    EXPECT_TRUE(module->getSupportedChannelTypeNames().empty());
    EXPECT_TRUE(module->getAllTriggerNotificationMappings().empty());
    // 0xFFFFFFFF answers a key with no mapping, here because nothing has been loaded yet.
    EXPECT_EQ(0xFFFFFFFFu, module->mapNotificationId("Brimlet", 301));
    EXPECT_FALSE(module->isPartOfTriggerNotification(0xA809));
}

TEST_F(PersistencyModule, InitializeLoadsTheCompiledInValues) {
    initialized();
    EXPECT_EQ(tq::ModuleStatus::INITIALIZED, module->getStatus());
    EXPECT_EQ(5000u, module->getServiceInitialTimeout());
    EXPECT_EQ(2000u, module->getServiceGeneralTimeout());
    EXPECT_EQ(0u, module->getServiceStartUpDelay());
    EXPECT_EQ(CHANNEL_TYPES, module->getSupportedChannelTypeNames());
    EXPECT_EQ(60u, module->getAllTriggerNotificationMappings().size());
    EXPECT_TRUE(module->getPermanentlyDeactivatedNotifications().empty());
}

// A second initialize reloads the same values instead of adding to them: the mapping list still
// compares equal.
TEST_F(PersistencyModule, InitializingTwiceGivesTheSameValues) {
    initialized();
    const auto mappings = module->getAllTriggerNotificationMappings();
    EXPECT_TRUE(module->initialize());
    EXPECT_EQ(CHANNEL_TYPES, module->getSupportedChannelTypeNames());
    EXPECT_EQ(mappings, module->getAllTriggerNotificationMappings());
}

TEST_F(PersistencyModule, InitializeWithoutLoggerLoadsNothingAndFails) {
    EXPECT_FALSE(module->initialize());
    EXPECT_EQ(tq::ModuleStatus::CREATED, module->getStatus());
    EXPECT_EQ(0u, module->getServiceInitialTimeout());
    // The failed initialize leaves no log record at all.
    EXPECT_TRUE(capture.records().empty());
}

// start, stop and reinitialize all succeed and end in INITIALIZED; shutdown returns the status to
// CREATED, but the loaded values stay readable.
TEST_F(PersistencyModule, LifeCycleStepsKeepTheValuesAndShutdownReturnsToCreated) {
    initialized();
    EXPECT_TRUE(module->start());
    EXPECT_TRUE(module->stop());
    EXPECT_TRUE(module->reinitialize());
    EXPECT_EQ(tq::ModuleStatus::INITIALIZED, module->getStatus());
    EXPECT_TRUE(module->shutdown());
    EXPECT_EQ(tq::ModuleStatus::CREATED, module->getStatus());
    EXPECT_EQ(5000u, module->getServiceInitialTimeout());
    EXPECT_EQ(2000u, module->getServiceGeneralTimeout());
    EXPECT_EQ(CHANNEL_TYPES, module->getSupportedChannelTypeNames());
}

TEST_F(PersistencyModule, DumpsTheConfigurationAtDebugLevelThenReportsSuccess) {
    initialized();
    const auto records = capture.records();
    // There are 69 debug lines: one timing line, the active-services header (no services follow),
    // the channel header and its 4 types, the mapping header and its 60 keys, and the deactivation
    // header (nothing follows); then one info line.
    ASSERT_EQ(70u, records.size());
    for (std::size_t i = 0; i < 69; ++i) {
        EXPECT_EQ(LogLevel::kDebug, records[i].level) << records[i].text;
        EXPECT_EQ("PERS", records[i].context);
    }
    EXPECT_EQ(LogLevel::kInfo, records[69].level);
    EXPECT_EQ("Initialization of persistency module succeeded", records[69].text);

    const std::vector<std::string> head{
        "Loaded ServiceConfiguration Timing: initialServiceTimeout=5000 generalServiceTimeout=2000 serviceStartUpDelay=0",
        "Loaded ServiceConfiguration activeServices:",
        "Supported ChannelTypes:",
        "\tPrimaryDisplay",
        "\tSecondaryDisplay",
        "\tAudio",
        "\tHUD",
        "TriggerNotification Mappings:",
        "\tBrimlet|1001 : 43050",
    };
    for (std::size_t i = 0; i < head.size(); ++i) {
        EXPECT_EQ(head[i], records[i].text);
    }
    // Upper-case letters sort before lower-case ones, so the last line belongs to a lower-case
    // source: temperature|1, whose id 0xA4E1 prints as 42209.
    EXPECT_EQ("\ttemperature|1 : 42209", records[67].text);
    EXPECT_EQ("Permanently deactivated notifications:", records[68].text);

    // The 60 mapping lines list every stored key once, sorted byte-wise by key.
    std::vector<std::string> keys;
    std::set<std::string> lines;
    for (std::size_t i = 8; i < 68; ++i) {
        const std::string& text = records[i].text;
        // Drops the leading tab and everything from " : " on, e.g. "\tBrimlet|301 : 43017" gives
        // "Brimlet|301".
        keys.push_back(text.substr(1, text.find(" : ") - 1));
        lines.insert(text);
    }
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    std::set<std::string> stored;
    for (const auto& [key, id] : module->getAllTriggerNotificationMappings()) {
        stored.insert("\t" + key + " : " + std::to_string(id));
    }
    EXPECT_EQ(stored, lines);
    // The dump is sorted, but the list the module returns keeps the table's order.
    EXPECT_EQ("Brimlet|301", module->getAllTriggerNotificationMappings().front().first) << "stored order unchanged";
}

// With the threshold at info, the 69 debug lines are dropped and only the success line remains.
TEST_F(PersistencyModule, WritesNoDumpAtInfoLevel) {
    capture.setThreshold(LogLevel::kInfo);
    initialized();
    ASSERT_EQ(1u, capture.records().size());
    EXPECT_EQ("Initialization of persistency module succeeded", capture.records()[0].text);
}

struct KeyCase {
    const char* what;
    std::string source;
    unsigned code;
    unsigned id;
};

class TriggerKeys : public PersistencyModule, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(TriggerKeys, MapSourceAndCodeByExactKey) {
    initialized();
    EXPECT_EQ(GetParam().id, module->mapNotificationId(GetParam().source, GetParam().code));
}

// Keys match only byte for byte: a change of case, a trailing blank, an empty source or a source
// that already holds the separator gives 0xFFFFFFFF.
INSTANTIATE_TEST_SUITE_P(
    Cases, TriggerKeys,
    ::testing::Values(KeyCase{"First", "Brimlet", 301, 0xA809}, KeyCase{"BrimletInGroupStart", "Brimlet", 1602, 0xA06B},
                      KeyCase{"Last", "Tavik", 3, 0xA646}, KeyCase{"CodeZero", "temperature", 0, 0xA4E0},
                      KeyCase{"Dashvane", "Dashvane", 2, 0xA1D0},
                      KeyCase{"LowerCaseSource", "brimlet", 301, 0xFFFFFFFF},
                      KeyCase{"TrailingBlank", "Brimlet ", 301, 0xFFFFFFFF},
                      KeyCase{"UnknownCode", "Tavik", 4, 0xFFFFFFFF}, KeyCase{"EmptySource", "", 301, 0xFFFFFFFF},
                      KeyCase{"SourceWithSeparator", "Brimlet|301", 301, 0xFFFFFFFF}),
    [](const ::testing::TestParamInfo<KeyCase>& tested) { return std::string(tested.param.what); });

// Ids from both Brimlet blocks, a Dashvane id and the last row's id are reached; 0xA808, just
// below the first Brimlet id, is not.
TEST_F(PersistencyModule, TellsWhichIdsTriggerKeysReach) {
    initialized();
    for (const unsigned id : {0xA809u, 0xA06Bu, 0xA852u, 0xA646u}) {
        EXPECT_TRUE(module->isPartOfTriggerNotification(id)) << std::hex << id;
    }
    for (const unsigned id : {0xA000u, 0xA808u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(module->isPartOfTriggerNotification(id)) << std::hex << id;
    }
}

TEST_F(PersistencyModule, NoNotificationIsPermanentlyDeactivated) {
    initialized();
    for (const unsigned id : {0xA000u, 0xA0C0u, 0xAA45u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(module->checkIfNotificationIsPermanentlyDeactivated(id));
    }
}

// Each call returns a new map: the pointers differ, and filling one leaves the others empty.
TEST_F(PersistencyModule, EveryCallGetsItsOwnActivatedServices) {
    initialized();
    const auto first = module->getActivatedServices();
    const auto second = module->getActivatedServices();
    EXPECT_NE(first, second);
    (*first)["CruiseControl"] = true;
    EXPECT_TRUE(second->empty());
    EXPECT_TRUE(module->getActivatedServices()->empty());
}

TEST_F(PersistencyModule, HandsOutItsInterfacesAsWeakPointersToItself) {
    initialized();
    const auto creation = module->getNotificationCreationInterface().lock();
    const auto services = module->getServiceConfigurationInterface().lock();
    const auto configuration = module->getQevNotificationConfigurationInterface().lock();
    const auto map = module->getNotificationMapInterface().lock();
    ASSERT_TRUE(creation && services && configuration && map);
    EXPECT_EQ(module.get(), dynamic_cast<PersistencyModuleImpl*>(creation.get()));
    EXPECT_EQ(module.get(), dynamic_cast<PersistencyModuleImpl*>(configuration.get()));

    qev::Notification n;
    EXPECT_TRUE(creation->getNotification(0xA000, n));
    EXPECT_EQ(0xA000u, n.getId());
    // A failed lookup through the interface also returns false and sets the id to 0xFFFFFFFF.
    EXPECT_FALSE(creation->getNotification(0xA001, n));
    EXPECT_EQ(0xFFFFFFFFu, n.getId());
    EXPECT_EQ(2000u, services->getServiceGeneralTimeout());
    EXPECT_EQ(CHANNEL_TYPES, configuration->getSupportedChannelTypeNames());
    EXPECT_EQ(0xA809u, map->mapNotificationId("Brimlet", 301));

}

// The weak pointer expires as soon as the fixture drops its shared pointer, so the interfaces
// never keep the module alive.
TEST_F(PersistencyModule, ItsInterfacesDoNotKeepItAlive) {
    const std::weak_ptr<qev::NotificationMapInterface> weak = module->getNotificationMapInterface();
    ASSERT_TRUE(weak.lock());
    module.reset();
    EXPECT_FALSE(weak.lock());
}

// A module on the stack has no shared owner, so asking it for an interface throws
// std::bad_weak_ptr.
TEST(PersistencyModuleOwnership, InterfacesNeedASharedOwner) {
    PersistencyModuleImpl unowned;
    EXPECT_THROW(unowned.getNotificationCreationInterface(), std::bad_weak_ptr);
}

}  // namespace
