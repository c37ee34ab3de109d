/*
 * Drives the condition checker module through its entry points, which are service content,
 * timeouts, errors and manual timer advances, with a recording core and a recording diagnosis
 * writing into one shared trace. Conditions are added to the checker through a probe before start.
 * Each test then feeds messages, calls drain to wait until the module thread has handled them, and
 * compares the trace lines or the captured log texts. drain sends a service error with a reserved
 * method id and waits for it to reach diagnosis, and lines strips those fence entries out again.
 * TearDown stops and shuts down any module still held, and always resets the platform clients.
 */
#include "ConditionCheckerModule/ConditionCheckerModuleGenerated.h"
#include "ConditionCheckerModule/ConditionCheckerServiceFactoryAraImpl.h"
#include "ConditionCheckerModule/testsupport/PlatformClients.h"
#include "ConditionCheckerModule/testsupport/ConditionCheckerModuleProbe.h"
#include "ConditionCheckerModule/testsupport/FixedServiceConfiguration.h"
#include "ConditionCheckerModule/testsupport/RecordingConditionMessageInterface.h"
#include "ConditionCheckerModule/testsupport/RecordingServiceStatusInterface.h"
#include "ConditionCheckerModule/testsupport/SwitchOnOffCheckerProbe.h"
#include "TestConditions.h"

#include <ara/log/LogCapture.h>
#include <tq/testing/ManualTimerManager.h>
#include <tq/testing/TestLogging.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#include <tq/testing/ServiceEvents.h>

namespace {

using tq::testing::timeoutEvent;

using namespace std::chrono_literals;
using qev::ConditionCheckerService;
using qev::SwitchOnOffChecker;
using qev::testing::acc;
using qev::testing::accCondition;
using qev::testing::accValue;
using qev::testing::CallTrace;
using qev::testing::ConditionCheckerModuleProbe;
using qev::testing::SwitchOnOffCheckerProbe;
using tq::ServiceTimeout;
using Resource = qev::ConditionCheckerServiceResource;
using Lines = std::vector<std::string>;

// While ACC type 3 holds n, switches 0xA011 off and on in turn n times, starting with off.
void toggleA011(SwitchOnOffChecker& checker) {
    // A missing type 3 gives zero toggles. A value of 2 gives off then on, and a value of 3 gives
    // off, on, off.
    const std::uint32_t toggles = accValue(checker, 3).value_or(0);
    for (std::uint32_t i = 0; i < toggles; ++i) {
        if (i % 2 == 0) {
            checker.invalidateNotification(0xA011);
        } else {
            checker.validateNotification(0xA011);
        }
    }
}

// While ACC type 9 has value 1, asks for both clamp-15 timers and the clamp state's changed timer.
void requestTimers(SwitchOnOffChecker& checker) {
    // A missing type 9 entry or any other value requests no timers.
    if (accValue(checker, 9) != 1u) {
        return;
    }
    auto activator = SwitchOnOffCheckerProbe::activator(checker);
    activator->startClampTimer(5000ms);
    activator->startClampTimer(30000ms);
    // Comes back as a CHANGED_TIMER_EXPIRED message with notificationId 0xa4c2, index 0 and
    // validTime 10000ms.
    activator->changedTriggered(0xA4C2, 0, 10000ms);
}

std::shared_ptr<std::vector<qev::ClampControl_Clamps>> clamps(std::vector<std::optional<bool>> stateByType) {
    auto records = std::make_shared<std::vector<qev::ClampControl_Clamps>>();
    for (const auto& state : stateByType) {
        qev::ClampControl_Clamps record;
        // Types are numbered from 1 in vector order, so {nullopt, true} gives type 1 without a
        // state and type 2 switched on.
        record.type = static_cast<std::uint32_t>(records->size() + 1);
        record.isSwitchedOn = state;
        records->push_back(record);
    }
    return records;
}

// Reserved method id for fences: lines drops any trace line that contains methodId=65535.
constexpr tq::ServiceMethodId FENCE_METHOD = 65535;

class ConditionCheckerModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Everything the module needs is wired before initialize. RequiredInterfaces takes parts
        // away again before it calls initialize.
        module->setLogger(tq::testing::makeLogger("CHEC"));
        module->setTransactionIdGenerator(generator);
        module->setTimerManager(timers);
        module->setServiceFactory(std::make_shared<qev::ConditionCheckerServiceFactoryAraImpl>());
        module->setServiceConfigurationInterface(configuration);
        module->setConditionMessageInterface(core);
        module->setServiceStatusInterface(diagnosis);
    }

    void TearDown() override {
        if (module) {
            module->stop();
            module->shutdown();
        }
        // Runs even when the test has released the module, so the clients that module created do
        // not leak into the next test.
        qev::testing::resetPlatformClients();  // also those of a module the test let go
    }

    void start() {
        ASSERT_TRUE(module->initialize());
        ASSERT_TRUE(module->start());
    }

    /// Stops the module, gives it a new core recording into the same trace, and starts it.
    void restartWithCore() {
        ASSERT_TRUE(module->stop());
        // The new core writes into the same trace, so the lines from before and after the restart
        // stay in one order.
        core = std::make_shared<qev::testing::RecordingConditionMessageInterface>(trace);
        module->setConditionMessageInterface(core);
        ASSERT_TRUE(module->start());
    }

    void sendAcc(std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs) {
        // Each call enqueues one message, and the generator numbers these messages 0, 1, 2… unless
        // a test sets the current id.
        module->serviceResourceDataReceived<Resource::ACC_NOTIFICATIONS>(acc(std::move(pairs)));
    }
    void sendClamps(std::vector<std::optional<bool>> stateByType) {
        module->serviceResourceDataReceived<Resource::CLAMPCONTROL_CLAMPS>(clamps(std::move(stateByType)));
    }
    void sendTimeout(ConditionCheckerService service, ServiceTimeout kind, std::uint16_t serviceId) {
        module->serviceTimeoutEvent(service, timeoutEvent(kind, serviceId));
    }

    /// Returns once the module has handled everything queued before: a service error passes
    /// everything to diagnosis, after all messages queued ahead of it.
    void drain() {
        // Fence ids start at 1000000 and count up, so each wait looks for its own line and cannot
        // be satisfied by an earlier fence.
        const tq::TransactionId fence = 1000000 + fences++;
        tq::ServiceErrorEvent event;
        event.methodId = FENCE_METHOD;
        // A default event: the awaited line shows it reaching diagnosis with status
        // INITIAL_NO_INFORMATION and service id 0.
        module->serviceErrorEvent(fence, event);
        ASSERT_TRUE(trace->waitFor("setServiceErrorStatus id=" + std::to_string(fence.getValue()) +
                                   " (status=INITIAL_NO_INFORMATION serviceId=0 methodId=65535)"));
    }

    /// The calls that reached the core and diagnosis, without the fences.
    Lines lines() const {
        Lines result;
        for (auto& line : trace->lines()) {
            if (line.find("methodId=65535") == std::string::npos) {
                result.push_back(line);
            }
        }
        return result;
    }

    std::size_t coreMissingLines() const {
        const auto texts = capture.texts("CHEC");
        // Counts exact matches of the warning the module logs when it has switch-offs to send but
        // no core.
        return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), "ConditionMessageInterface is null"));
    }

    ara::log::LogCapture capture;
    std::shared_ptr<CallTrace> trace = std::make_shared<CallTrace>();
    std::shared_ptr<qev::testing::RecordingConditionMessageInterface> core =
        std::make_shared<qev::testing::RecordingConditionMessageInterface>(trace);
    std::shared_ptr<qev::testing::RecordingServiceStatusInterface> diagnosis =
        std::make_shared<qev::testing::RecordingServiceStatusInterface>(trace);
    std::shared_ptr<qev::testing::FixedServiceConfiguration> configuration =
        qev::testing::FixedServiceConfiguration::withSilentClients();
    std::shared_ptr<tq::TransactionIdGenerator> generator = std::make_shared<tq::TransactionIdGenerator>();
    std::shared_ptr<tq::testing::ManualTimerManager> timers = std::make_shared<tq::testing::ManualTimerManager>();
    std::shared_ptr<qev::ConditionCheckerModuleGenerated> module = std::make_shared<qev::ConditionCheckerModuleGenerated>();
    // Members are initialized in declaration order, so module has to stay declared above probe,
    // which takes its checker.
    SwitchOnOffCheckerProbe probe{ConditionCheckerModuleProbe::checker(*module)};
    std::uint32_t fences = 0;
};

// Message 0 switches 0xA004 on. Message 1 switches 0xA011 on at once under id 1, and sends
// 0xA004's switch-off after it, still under id 1.
TEST_F(ConditionCheckerModuleTest, SwitchOnsGoOutAtOnceAndSwitchOffsAfterTheMessageUnderItsId) {
    probe.addToList(Resource::ACC_NOTIFICATIONS, &accCondition<0xA004, 2>);
    probe.addToList(Resource::ACC_NOTIFICATIONS, &accCondition<0xA011, 3>);
    start();
    sendAcc({{2, 1}});
    sendAcc({{2, 0}, {3, 1}});  // 0xA004 goes off before 0xA011 goes on
    drain();
    EXPECT_EQ((Lines{"validateNotification id=0 0xa004", "validateNotification id=1 0xa011",
                     "invalidateNotification id=1 0xa004"}),
              lines());
    EXPECT_TRUE(capture.contains("Process Message(type=SERVICE_DATA_RECEIVED_EVENT id=1 resource=ACC_NOTIFICATIONS "
                                 "data={ 0: (type=2 value=0) 1: (type=3 value=1) })"));
}

// When a message switches an id off and then on again, the pending off goes out right before the
// on, and both come ahead of the message's other switch-offs.
TEST_F(ConditionCheckerModuleTest, APendingSwitchOffOfAnIdGoesOutBeforeItsSwitchOn) {
    probe.addToList(Resource::ACC_NOTIFICATIONS, &accCondition<0xA004, 2>);
    probe.addToList(Resource::ACC_NOTIFICATIONS, &accCondition<0xA011, 5>);
    probe.addToList(Resource::ACC_NOTIFICATIONS, &toggleA011);
    start();
    // Message 0 switches both ids on. In message 1, toggle value 2 gives 0xA011 off then on, and
    // then 0xA004's off follows.
    sendAcc({{2, 1}, {5, 1}});
    sendAcc({{2, 0}, {5, 1}, {3, 2}});  // 0xA004 off; 0xA011 off and on again
    // Toggle value 3 leaves 0xA011 off, so message 2 ends with its off after the off and on.
    sendAcc({{5, 1}, {3, 3}});          // 0xA011 off, on and off again
    drain();
    EXPECT_EQ((Lines{"validateNotification id=0 0xa004", "validateNotification id=0 0xa011",
                     "invalidateNotification id=1 0xa011", "validateNotification id=1 0xa011",
                     "invalidateNotification id=1 0xa004",
                     "invalidateNotification id=2 0xa011", "validateNotification id=2 0xa011",
                     "invalidateNotification id=2 0xa011"}),
              lines());
}

TEST_F(ConditionCheckerModuleTest, SwitchOffsWaitForTheCoreAndFollowTheNextMessageThatFindsIt) {
    probe.addToList(Resource::ACC_NOTIFICATIONS, &accCondition<0xA000, 1>);
    probe.addToList(Resource::ACC_NOTIFICATIONS, &accCondition<0xA004, 2>);
    probe.addToList(Resource::ACC_NOTIFICATIONS, &accCondition<0xA011, 3>);
    start();
    sendAcc({{1, 1}, {2, 1}, {3, 1}});
    drain();
    // With the core gone, the three switch-offs of message 1 wait. The timeout under id 2 still
    // reaches diagnosis but finds no core either, which makes the two warnings.
    core.reset();
    sendAcc({});
    sendTimeout(ConditionCheckerService::AIRBAG, ServiceTimeout::SERVICE_AVAILABLE, 0x6003);
    drain();
    EXPECT_EQ(2u, coreMissingLines());  // once for each message that found switch-offs waiting

    restartWithCore();
    // Setting id 20 shows that the waiting switch-offs go out under the id of the first message
    // that finds a core, and after that message's own diagnosis report.
    generator->setCurrentTransactionId(20);
    sendTimeout(ConditionCheckerService::AIRBAG, ServiceTimeout::SERVICE_AVAILABLE, 0x6003);
    drain();
    EXPECT_EQ((Lines{"validateNotification id=0 0xa000", "validateNotification id=0 0xa004",
                     "validateNotification id=0 0xa011",
                     "setServiceTimeoutStatus id=2 (timeout=SERVICE_AVAILABLE serviceId=6003)",
                     "setServiceTimeoutStatus id=20 (timeout=SERVICE_AVAILABLE serviceId=6003)",
                     "invalidateNotification id=20 0xa000", "invalidateNotification id=20 0xa004",
                     "invalidateNotification id=20 0xa011"}),
              lines());
}

TEST_F(ConditionCheckerModuleTest, ASwitchOnWithoutTheCoreDropsTheWaitingSwitchOffOfItsId) {
    probe.addToList(Resource::ACC_NOTIFICATIONS, &accCondition<0xA000, 1>);
    probe.addToList(Resource::ACC_NOTIFICATIONS, &accCondition<0xA004, 2>);
    start();
    sendAcc({{1, 1}, {2, 1}});
    drain();
    core.reset();
    sendAcc({});        // both off, both waiting
    // With the on of 0xA000 and its waiting off both dropped, only 0xA004's off goes out under id
    // 20 after the restart.
    sendAcc({{1, 1}});  // 0xA000 on again: off and on are both lost; the core still has it on
    drain();

    restartWithCore();
    generator->setCurrentTransactionId(20);
    sendTimeout(ConditionCheckerService::AIRBAG, ServiceTimeout::SERVICE_AVAILABLE, 0x6003);
    drain();
    EXPECT_EQ((Lines{"validateNotification id=0 0xa000", "validateNotification id=0 0xa004",
                     "setServiceTimeoutStatus id=20 (timeout=SERVICE_AVAILABLE serviceId=6003)",
                     "invalidateNotification id=20 0xa004"}),
              lines());
}

// The ACC timeout under id 1 goes to diagnosis first and then switches 0xA000 off. Content under
// id 2 switches it on again, and the null content under id 3 switches it off like an empty list.
TEST_F(ConditionCheckerModuleTest, AServiceTimeoutReachesTheCheckerThenDiagnosisThenTheSwitchOffs) {
    probe.addToList(Resource::ACC_NOTIFICATIONS, &accCondition<0xA000, 1>);
    start();
    sendAcc({{1, 1}});
    sendTimeout(ConditionCheckerService::ACC, ServiceTimeout::GENERAL_SERVICE_TIMEOUT, 0x6010);
    module->serviceResourceDataReceived<Resource::ACC_NOTIFICATIONS>(acc({{1, 1}}));
    module->serviceResourceDataReceived<Resource::ACC_NOTIFICATIONS>(nullptr);  // no content: as empty
    drain();
    EXPECT_EQ((Lines{"validateNotification id=0 0xa000",
                     "setServiceTimeoutStatus id=1 (timeout=GENERAL_SERVICE_TIMEOUT serviceId=6010)",
                     "invalidateNotification id=1 0xa000", "validateNotification id=2 0xa000",
                     "invalidateNotification id=3 0xa000"}),
              lines());
    EXPECT_TRUE(capture.contains(
        "Process Message(type=SERVICE_DATA_RECEIVED_EVENT id=3 resource=ACC_NOTIFICATIONS data={ })"));
}

// The clamp-15 state of type 1 is reported on the first message and then only on a change, under
// the id of the message that caused the change. In the trace, id 1 and id 3 repeat the earlier
// state and report nothing. The timeouts with ids 4 and 10 make it absent after their diagnosis
// line. Ids 5, 8 and 11 only reach diagnosis, because the state is already absent or the timeout
// belongs to another service.
TEST_F(ConditionCheckerModuleTest, TheClampStateGoesToDiagnosisFirstThenOnlyWhenItChanges) {
    start();
    sendClamps({std::nullopt, true});  // no element of type 1: absent, reported as the first state
    sendClamps({std::nullopt, true});
    sendClamps({true});
    // Type 1 stays on, so id 3 adds no line.
    sendClamps({true, false});
    sendTimeout(ConditionCheckerService::CLAMPCONTROL, ServiceTimeout::GENERAL_SERVICE_TIMEOUT, 0x6014);
    sendTimeout(ConditionCheckerService::CLAMPCONTROL, ServiceTimeout::SERVICE_AVAILABLE, 0x6014);
    sendClamps({false});
    sendClamps({std::nullopt});  // type 1 without its state
    sendTimeout(ConditionCheckerService::AIRBAG, ServiceTimeout::GENERAL_SERVICE_TIMEOUT, 0x6003);
    auto twoOfType1 = clamps({true, false});
    (*twoOfType1)[1].type = 1;  // only the first element of type 1 counts
    module->serviceResourceDataReceived<Resource::CLAMPCONTROL_CLAMPS>(twoOfType1);
    sendTimeout(ConditionCheckerService::CLAMPCONTROL, ServiceTimeout::INITIAL_SERVICE_TIMEOUT, 0x6014);
    sendTimeout(ConditionCheckerService::CLAMPCONTROL, ServiceTimeout::NO_INFORMATION, 0x6014);
    drain();
    EXPECT_EQ((Lines{"setClamp15Status id=0 absent", "setClamp15Status id=2 on",
                     "setServiceTimeoutStatus id=4 (timeout=GENERAL_SERVICE_TIMEOUT serviceId=6014)",
                     "setClamp15Status id=4 absent",
                     "setServiceTimeoutStatus id=5 (timeout=SERVICE_AVAILABLE serviceId=6014)",
                     "setClamp15Status id=6 off", "setClamp15Status id=7 absent",
                     "setServiceTimeoutStatus id=8 (timeout=GENERAL_SERVICE_TIMEOUT serviceId=6003)",
                     "setClamp15Status id=9 on",
                     "setServiceTimeoutStatus id=10 (timeout=INITIAL_SERVICE_TIMEOUT serviceId=6014)",
                     "setClamp15Status id=10 absent",
                     "setServiceTimeoutStatus id=11 (timeout=NO_INFORMATION serviceId=6014)"}),
              lines());
}

// The NO_INFORMATION timeout under id 0 sets the first state, absent, after its diagnosis line.
// The empty content under id 1 finds the state already absent and adds nothing.
TEST_F(ConditionCheckerModuleTest, TheFirstClampStateMayComeFromATimeout) {
    start();
    sendTimeout(ConditionCheckerService::CLAMPCONTROL, ServiceTimeout::NO_INFORMATION, 0x6014);
    sendClamps({});
    drain();
    EXPECT_EQ((Lines{"setServiceTimeoutStatus id=0 (timeout=NO_INFORMATION serviceId=6014)",
                     "setClamp15Status id=0 absent"}),
              lines());
}

// After reinitialize, the clamp state under id 20 counts as the first state again, and 0xA000 is
// switched on again under id 21. The switch-off that was waiting from before never reaches the new
// core.
TEST_F(ConditionCheckerModuleTest, ReinitializeStartsTheCheckerAndTheClampStateAfreshAndDropsWaitingSwitchOffs) {
    probe.addToList(Resource::ACC_NOTIFICATIONS, &accCondition<0xA000, 1>);
    start();
    sendClamps({true});
    sendAcc({{1, 1}});
    drain();
    core.reset();
    sendAcc({});  // 0xA000 off, waiting for the core
    drain();

    ASSERT_TRUE(module->stop());
    ASSERT_TRUE(module->reinitialize());
    core = std::make_shared<qev::testing::RecordingConditionMessageInterface>(trace);
    module->setConditionMessageInterface(core);
    ASSERT_TRUE(module->start());
    generator->setCurrentTransactionId(20);
    sendClamps({true});
    sendAcc({{1, 1}});
    drain();
    EXPECT_EQ((Lines{"setClamp15Status id=0 on", "validateNotification id=1 0xa000", "setClamp15Status id=20 on",
                     "validateNotification id=21 0xa000"}),
              lines());
}

// An error carrying request id 42 reaches diagnosis under id 42. A default id is replaced by the
// generator's next id, 7. 0x6017 shows as 24599 in decimal.
TEST_F(ConditionCheckerModuleTest, ServiceErrorsGoToDiagnosisOnlyUnderTheRequestsTransactionId) {
    start();
    generator->setCurrentTransactionId(7);
    tq::ServiceErrorEvent event;
    event.status = tq::ServiceErrorStatus::ERROR;
    event.serviceId = 0x6017;
    event.methodId = 1;
    module->serviceErrorEvent(42, event);
    event.status = tq::ServiceErrorStatus::NO_ERROR;
    module->serviceErrorEvent(tq::TransactionId(), event);  // no request id: a fresh one
    drain();
    EXPECT_EQ((Lines{"setServiceErrorStatus id=42 (status=ERROR serviceId=24599 methodId=1)",
                     "setServiceErrorStatus id=7 (status=NO_ERROR serviceId=24599 methodId=1)"}),
              lines());
    // A zero wait checks only the records captured so far; the drain before this makes sure they
    // are complete.
    EXPECT_FALSE(capture.waitFor([](const ara::log::LogRecord& r) { return r.text.rfind("Cannot process", 0) == 0; },
                                 0ms));
}

TEST_F(ConditionCheckerModuleTest, TimerRequestsComeBackAsMessagesUnderTheStartingId) {
    probe.addToList(Resource::ACC_NOTIFICATIONS, &requestTimers);
    start();
    // Taken after start, so that only the checker's three requests are counted on top of the
    // timers the clients already hold.
    const std::size_t clientTimers = timers->pendingCount();  // the clients' availability supervision
    generator->setCurrentTransactionId(40);
    sendAcc({{9, 1}});
    drain();
    EXPECT_EQ(clientTimers + 3u, timers->pendingCount());

    // At 5000ms the first clamp timer fires, at 10000ms the changed timer fires, and at 30000ms
    // the second clamp timer fires. Each of them comes back as a message under id 40, the id of
    // the content that requested it.
    timers->advance(5000ms);
    EXPECT_TRUE(capture.waitForText("Process Message(type=CLAMP15_ON_TIMER id=40)", "CHEC"));
    timers->advance(5000ms);
    EXPECT_TRUE(capture.waitForText(
        "Process Message(type=CHANGED_TIMER_EXPIRED id=40 notificationId=0xa4c2 index=0 validTime=10000ms)", "CHEC"));
    timers->advance(20000ms);
    EXPECT_TRUE(capture.waitForCount(
        [](const ara::log::LogRecord& r) { return r.text == "Process Message(type=CLAMP15_ON_TIMER id=40)"; }, 2));
    // All three timers are gone once they have fired.
    EXPECT_EQ(clientTimers, timers->pendingCount());
}

// While the module is stopped, two content messages, ids 20 and 21, are queued, and then the
// 5000ms clamp timer expires. On start the timer expiry is processed first, then the content, then
// the fence's SERVICE_ERROR.
TEST_F(ConditionCheckerModuleTest, ClampTimerExpiriesAreTakenBeforeQueuedContent) {
    probe.addToList(Resource::ACC_NOTIFICATIONS, &requestTimers);
    start();
    sendAcc({{9, 1}});
    drain();
    ASSERT_TRUE(module->stop());
    capture.clear();
    generator->setCurrentTransactionId(20);
    sendAcc({{1, 1}});
    sendAcc({{1, 2}});
    timers->advance(5000ms);  // queued while the module thread is not running
    ASSERT_TRUE(module->start());
    drain();
    Lines processed;
    for (const auto& text : capture.texts("CHEC")) {
        if (text.rfind("Process Message(type=", 0) == 0) {
            // Cuts each text at " id=" so the check covers only the message types and their order.
            processed.push_back(text.substr(0, text.find(" id=")));
        }
    }
    EXPECT_EQ((Lines{"Process Message(type=CLAMP15_ON_TIMER", "Process Message(type=SERVICE_DATA_RECEIVED_EVENT",
                     "Process Message(type=SERVICE_DATA_RECEIVED_EVENT", "Process Message(type=SERVICE_ERROR"}),
              processed);
}

// The module is stopped and released without a shutdown. Advancing past every timer must leave
// none pending and log nothing under CHEC.
TEST_F(ConditionCheckerModuleTest, ATimerThatExpiresAfterTheModuleIsGoneDoesNothing) {
    probe.addToList(Resource::ACC_NOTIFICATIONS, &requestTimers);
    start();
    sendAcc({{9, 1}});
    drain();
    std::weak_ptr<qev::ConditionCheckerModuleGenerated> gone = module;
    ASSERT_TRUE(module->stop());
    module.reset();
    EXPECT_TRUE(gone.expired());
    capture.clear();
    timers->advance(30000ms);
    EXPECT_EQ(0u, timers->pendingCount());
    EXPECT_TRUE(capture.texts("CHEC").empty());
}

TEST_F(ConditionCheckerModuleTest, MessagesOfOtherTypesAreRefused) {
    start();
    generator->setCurrentTransactionId(30);
    // Types 0, 4, 5 and 9 each get their own id, 30 to 33, and a warning naming the type, or its
    // number when the type has no name.
    for (auto type : {0, 4, 5, 9}) {
        ConditionCheckerModuleProbe::enqueue(*module, std::make_unique<tq::Message<qev::MessageTypeConditionChecker>>(
                                                          static_cast<qev::MessageTypeConditionChecker>(type)));
    }
    drain();
    Lines refused;
    for (const auto& record : capture.records()) {
        if (record.level == ara::log::LogLevel::kWarn) {
            refused.push_back(record.text);
        }
    }
    EXPECT_EQ((Lines{"Cannot process Message(type=UNKNOWN id=30)", "Cannot process Message(type=SERVICE_DATA_SENT_EVENT id=31)",
                     "Cannot process Message(type=HEALTH id=32)", "Cannot process Message(type=9 id=33)"}),
              refused);
}

TEST_F(ConditionCheckerModuleTest, ContentOfAResourceBeyondTheLastIsDroppedSilently) {
    probe.addToList(Resource::ACC_NOTIFICATIONS, &accCondition<0xA000, 1>);
    start();
    // Resource 66 is logged as processed, but it reaches neither the core nor diagnosis, and no
    // refusal warning is logged for it.
    ConditionCheckerModuleProbe::enqueue(*module, std::make_unique<qev::ServiceResourceReceivedDataMessage<qev::ACC_Notifications>>(
                                                      static_cast<Resource>(66), acc({{1, 1}})));
    drain();
    EXPECT_EQ(Lines{}, lines());
    EXPECT_TRUE(capture.contains(
        "Process Message(type=SERVICE_DATA_RECEIVED_EVENT id=0 resource=66 data={ 0: (type=1 value=1) })"));
    EXPECT_FALSE(capture.waitFor([](const ara::log::LogRecord& r) { return r.text.rfind("Cannot process", 0) == 0; },
                                 0ms));
}

// Declared ahead so that InterfaceCase's remove function can take the fixture by reference.
class RequiredInterfaces;

struct InterfaceCase {
    std::string name;
    std::function<void(RequiredInterfaces&)> remove;
    bool initializes;
};

// The using declarations make the fixture's protected members public, so that the case lambdas,
// which sit outside the class, can reach them.
class RequiredInterfaces : public ConditionCheckerModuleTest, public ::testing::WithParamInterface<InterfaceCase> {
public:
    using ConditionCheckerModuleTest::configuration;
    using ConditionCheckerModuleTest::core;
    using ConditionCheckerModuleTest::diagnosis;
    using ConditionCheckerModuleTest::module;
};

TEST_P(RequiredInterfaces, AreCheckedBeforeInitialisation) {
    // Runs after SetUp has wired everything, so each case removes exactly one interface before
    // initialize.
    GetParam().remove(*this);
    EXPECT_EQ(GetParam().initializes, module->initialize());
    // A failed initialize must log the RequiredInterfaces failure, and a successful one must not
    // log it.
    EXPECT_EQ(!GetParam().initializes, capture.contains("RequiredInterfaces failed"));
}

INSTANTIATE_TEST_SUITE_P(
    ConditionChecker, RequiredInterfaces,
    ::testing::Values(
        InterfaceCase{"AllPresent", [](auto&) {}, true},
        InterfaceCase{"NoServiceFactory", [](auto& fixture) { fixture.module->setServiceFactory(nullptr); }, false},
        InterfaceCase{"NoTimerManager", [](auto& fixture) { fixture.module->setTimerManager(nullptr); }, false},
        InterfaceCase{"ConfigurationGone", [](auto& fixture) { fixture.configuration.reset(); }, false},
        // The core and diagnosis may come later; each report copes with their absence.
        InterfaceCase{"CoreGone", [](auto& fixture) { fixture.core.reset(); }, true},
        InterfaceCase{"DiagnosisGone", [](auto& fixture) { fixture.diagnosis.reset(); }, true}),
    [](const auto& tested) { return tested.param.name; });

}  // namespace
