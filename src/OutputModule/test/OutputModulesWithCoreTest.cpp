// The road of one notification from the core into both output modules, with the modules
// wired as the start-up wires them: the core's reports arrive on the outputs' threads under
// the core's transaction id, the web-interface output hands the core its channel types, and
// the diagnostic-notification output publishes its lists from the reports.

#include "CoreModule/CoreModuleImpl.h"
#include "OutputModule/DiagnosticNotification/DiagnosticNotificationOutputModuleImpl.h"
#include "OutputModule/DiagnosticNotification/DiagnosticNotificationServiceFactoryImpl.h"
#include "OutputModule/test/NotificationsFieldClient.h"
#include "OutputModule/zuno/ZunoOutputModuleImpl.h"
#include "PersistencyModule/PersistencyModuleImpl.h"

#include <ara/log/LogCapture.h>
#include <tq/testing/ManualTimerManager.h>
#include <tq/testing/TestLogging.h>

#include <gtest/gtest.h>

#include <regex>

namespace {

using namespace std::chrono_literals;

constexpr unsigned A15B = 0xA15B;  // PrimaryDisplay; active, filtered and history list; vehicle status

class OutputModulesWithCore : public ::testing::Test {
protected:
    // Persistency is initialized first because the core and the web output take its interfaces;
    // the logger contexts are the ones processed() filters on. Only the two outputs get the id
    // generator here, and the core gets it only in the test that sets it.
    OutputModulesWithCore() {
        persistency->setLogger(tq::testing::makeLogger("PERS"));
        EXPECT_TRUE(persistency->initialize());
        core->setLogger(tq::testing::makeLogger("CORE"));
        zuno->setLogger(tq::testing::makeLogger("ZUNO"));
        dino->setLogger(tq::testing::makeLogger("DINO"));
        zuno->setTransactionIdGenerator(ids);
        dino->setTransactionIdGenerator(ids);
        core->setTimerManager(clock);
        core->setNotificationCreationInterface(persistency->getNotificationCreationInterface());
        core->setQevConfiguationInterface(persistency->getQevNotificationConfigurationInterface());
        // Registering both outputs' message interfaces is what sends each core report to both
        // modules.
        core->addObjectOutputMessageInterface(zuno->getObjectOutputMessageInterface());
        core->addObjectOutputMessageInterface(dino->getObjectOutputMessageInterface());
        zuno->setQevConfiguationInterface(persistency->getQevNotificationConfigurationInterface());
        // The web output gets the core's input interface, the path by which it hands the core its
        // channel types.
        zuno->setObjectInputMessageInterface(core->getObjectInputMessageInterface());
        dino->setDiagnosticNotificationServiceFactory(
            std::make_shared<qev::dino::DiagnosticNotificationServiceFactoryImpl>());
    }

    ~OutputModulesWithCore() override {
        core->stop();
        zuno->stop();
        dino->stop();
    }

    // The start-up's order: the core, then the outputs.
    void start() {
        // Each && chain stops at the first failure, so a module that fails to initialize leaves
        // the later ones uninitialized; the starts run only after all three initialized.
        ASSERT_TRUE(zuno->initialize() && core->initialize() && dino->initialize());
        ASSERT_TRUE(core->start() && zuno->start() && dino->start());
        // Subscribing needs the offered service, so it comes after the diagnostic output started;
        // values sent before it are not recorded.
        ASSERT_TRUE(diagnosticField.subscribe());
    }

    // regex_match must match the whole record text, so patterns end in .* where the rest of the
    // line does not matter; the result is what capture.waitFor returns for a matching record in
    // that context.
    bool processed(const std::string& context, const std::string& pattern) {
        const std::regex expected("Process " + pattern);
        return capture.waitFor(
            [&](const ara::log::LogRecord& r) { return r.context == context && std::regex_match(r.text, expected); });
    }

    // Declared first, the capture is destroyed after every other member, so it still exists while
    // the modules are torn down.
    ara::log::LogCapture capture;
    qev::dino::testing::NotificationsFieldClient diagnosticField;
    std::shared_ptr<tq::TransactionIdGenerator> ids = std::make_shared<tq::TransactionIdGenerator>();
    std::shared_ptr<tq::testing::ManualTimerManager> clock = std::make_shared<tq::testing::ManualTimerManager>();
    std::shared_ptr<qev::PersistencyModuleImpl> persistency = std::make_shared<qev::PersistencyModuleImpl>();
    std::shared_ptr<qev::CoreModuleImpl> core =
        std::make_shared<qev::CoreModuleImpl>([clock = clock] { return clock->now(); });
    std::shared_ptr<qev::ZunoOutputModuleImpl> zuno = std::make_shared<qev::ZunoOutputModuleImpl>();
    std::shared_ptr<qev::dino::DiagnosticNotificationOutputModuleImpl> dino =
        std::make_shared<qev::dino::DiagnosticNotificationOutputModuleImpl>();
};

// A 36-character run of hex digits and hyphens, matching uuids the modules generate and the test
// cannot know.
const std::string UUID = "[0-9a-f-]{36}";

TEST_F(OutputModulesWithCore, ChannelTypesOfTheWebOutputReachTheCoreWithoutTransactionId) {
    start();  // the core has no id generator here: an id left invalid stays so
    const auto types = zuno->getChannelTypes();
    // Four types in the order PrimaryDisplay, SecondaryDisplay, Audio, HUD, which the expected
    // line relies on by index.
    ASSERT_EQ(4u, types.size());
    EXPECT_TRUE(processed("CORE", "Message\\(type=CREATE_CHANNELTYPES id=INVALID_ID channeltypes=\\{\\{ 0:\\(uuid=" +
                                      types[0]->getUuid() + " name=PrimaryDisplay\\) 1:\\(uuid=" + types[1]->getUuid() +
                                      " name=SecondaryDisplay\\) 2:\\(uuid=" + types[2]->getUuid() +
                                      " name=Audio\\) 3:\\(uuid=" + types[3]->getUuid() + " name=HUD\\) \\}\\}\\)"));
    // The web output's own element message carries an id from the shared generator, whatever
    // number that is.
    EXPECT_TRUE(processed("ZUNO",
                          "Message\\(type=VEHICLE_STATUS_NOTIFICATION_ELEMENT_CREATED id=\\d+ "
                          "vehicleStatusNotifications=\\(vehicleStatusNotification=\\{ \\}\\)\\)"));
}

TEST_F(OutputModulesWithCore, SwitchOnAndOffReachBothOutputsUnderTheCoresTransactionIds) {
    core->setTransactionIdGenerator(ids);
    start();
    // Waits until the core has processed the channel types, so the channel created next names a
    // type the core already holds.
    ASSERT_TRUE(processed("CORE", "Message\\(type=CREATE_CHANNELTYPES .*"));
    const auto primary = zuno->getChannelTypes()[0];
    auto channel = std::make_shared<qev::Channel>();
    channel->setUuid("c1");
    channel->setName("primary");
    channel->setChannelTypeUuid(primary->getUuid());
    channel->setActive(true);
    // The first argument is the transaction id; 50, 60, 61 and 62 reappear as id= in the expected
    // lines.
    core->createChannel(50, channel);

    core->validateNotification(60, A15B);

    // The element list holds one entry for the new notification, printed with id 0x0.
    ASSERT_TRUE(processed("ZUNO", "Message\\(type=NOTIFICATION_CREATED id=60 notification=\\(uuid=" + UUID +
                                      " name=[^)]* id=0xA15B presentationState=presentation_initialized\\) "
                                      "vehicleStatusNotifications=\\(vehicleStatusNotification=\\{ 0:\\(uuid=" +
                                      UUID + " id=0x0\\) \\}\\)\\)"));
    ASSERT_TRUE(processed("ZUNO",
                          "Message\\(type=ACTIVE_NOTIFICATION_CHANGED id=60 channel=null channelsToUpdate=\\{ "
                          "\\{ 0:\\(uuid=c1 name=primary active=1 busyPrio=0 activeNotification=[^)]+ "
                          "channelType=" +
                              primary->getUuid() + "\\) \\}\\}\\)"));
    ASSERT_TRUE(processed("DINO", "Message\\(type=ACTIVE_NOTIFICATION_CHANGED id=60 activeNotification=\\(uuid=" +
                                      UUID + " name=[^)]* id=0xA15B .*\\)\\)"));
    using Lists = qev::dino::testing::NotificationsFieldClient;
    // The first published value has A15B in all three lists.
    EXPECT_EQ(Lists::lists({A15B}, {A15B}, {A15B}), diagnosticField.updates(1).front());

    core->presentationStarted(61, A15B, clock->now());
    // (A "Process" line comes before the work; the state's own line after its timers started.)
    ASSERT_TRUE(capture.waitForText("Started timers for activated Notification=A15B", "CORE"));
    clock->advance(1000ms);  // the minimal show time: a switch-off now ends it at once
    ASSERT_TRUE(processed("ZUNO",
                          "Message\\(type=NOTIFICATION_UPDATED id=\\d+ notification=.*"
                          "presentationState=reached_minimal_presentation_duration\\)\\)"));
    // Under transaction id 62, both outputs must report the deletion with an empty element list.
    core->invalidateNotification(62, A15B);

    ASSERT_TRUE(processed("ZUNO", "Message\\(type=NOTIFICATION_DELETED id=62 notificationUuid=" + UUID +
                                      " vehicleStatusNotifications=\\(vehicleStatusNotification=\\{ \\}\\)\\)"));
    ASSERT_TRUE(processed("DINO", "Message\\(type=NOTIFICATION_DELETED id=62 notificationUuid=" + UUID +
                                      " vehicleStatusNotifications=\\(vehicleStatusNotification=\\{ \\}\\)\\)"));
    // Two values in order: A15B in all three lists, then three empty lists, whose ids are absent
    // as lists() builds them.
    EXPECT_EQ((std::vector<Lists::Value>{Lists::lists({A15B}, {A15B}, {A15B}), Lists::lists({}, {}, {})}),
              diagnosticField.updates(2));
    // Checks every record captured during the test, whatever its context.
    for (const auto& record : capture.records()) {
        EXPECT_EQ(std::string::npos, record.text.find("Cannot process")) << record.context << ": " << record.text;
    }
}

}  // namespace
