// The core module's own duties around the state: wiring and its checks, queueing with the
// callers' transaction ids and priorities, the fan-out to several receivers, refusals, and
// the show-time timer pool. Whole arbitration scenarios are in CoreReplayScenarioTest.

#include "CoreModule/CoreModuleImpl.h"
#include "CoreModule/testsupport/RecordingCoreReceiver.h"
#include "PersistencyModule/PersistencyModuleImpl.h"

#include <ara/log/LogCapture.h>
#include <tq/testing/ManualTimerManager.h>
#include <tq/testing/TestLogging.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using qev::CoreModuleImpl;
using qev::testing::RecordingCoreReceiver;
using namespace std::chrono_literals;

// Notification ids shared by the tests, each named after its hex value.
constexpr unsigned A011 = 0xA011;
constexpr unsigned A05A = 0xA05A;
constexpr unsigned A064 = 0xA064;
constexpr unsigned A43B = 0xA43B;

// A receiver that also notes in a shared journal, under its tag, that a notification was
// created, so that the order between receivers shows.
class TaggedReceiver : public RecordingCoreReceiver {
public:
    // The tag tells receivers apart in the journal. The journal is shared, so several tagged
    // receivers write into one ordered list.
    TaggedReceiver(std::string tag, std::shared_ptr<RecordingCoreReceiver> journal)
        : tag_(std::move(tag)), journal_(std::move(journal)) {}

    // Marks the journal before recording the call itself. The journal's order is therefore the
    // order in which the core called the receivers.
    tq::TransactionId notificationCreated(tq::TransactionId id, std::shared_ptr<qev::Notification> notification,
                                          std::shared_ptr<qev::VehicleStatusNotificationElement> element) override {
        journal_->mark(tag_);
        return RecordingCoreReceiver::notificationCreated(id, std::move(notification), std::move(element));
    }

private:
    std::string tag_;
    std::shared_ptr<RecordingCoreReceiver> journal_;
};

// Each call creates and initialises its own persistency module. EXPECT_TRUE marks a failed
// initialisation but still returns the module, so the test goes on and fails later with more
// context.
std::shared_ptr<qev::PersistencyModuleImpl> loadedConfiguration() {
    auto module = std::make_shared<qev::PersistencyModuleImpl>();
    module->setLogger(tq::testing::makeLogger("PERS"));
    EXPECT_TRUE(module->initialize());
    return module;
}

// True if some line equals `line` exactly; substrings do not count.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// What a test leaves out of the core's wiring.
enum class Missing { NOTHING, LOGGER, TIMER_MANAGER, CATALOGUE, CONFIGURATION };

// A core wired to the real configuration and catalogue and to one recording receiver (as
// output and trigger-result receiver), its timers on a manual clock. Tests add receivers or
// take references away before `initialize()`.
class CoreModuleTest : public ::testing::Test {
protected:
    // Every test starts fully wired. Tests that need a reference missing call wire() again, which
    // replaces the core.
    CoreModuleTest() { wire(); }

    // Each call builds a new core whose time source reads the shared manual clock, so advancing
    // the clock moves core time and timers together. The transaction id generator is always set.
    // Each of the other four references is skipped only when `missing` names it.
    void wire(Missing missing = Missing::NOTHING) {
        core = std::make_shared<CoreModuleImpl>([clock = clock] { return clock->now(); });
        if (missing != Missing::LOGGER) {
            core->setLogger(tq::testing::makeLogger("CORE"));
        }
        core->setTransactionIdGenerator(ids);
        if (missing != Missing::TIMER_MANAGER) {
            core->setTimerManager(clock);
        }
        if (missing != Missing::CATALOGUE) {
            core->setNotificationCreationInterface(catalogue->getNotificationCreationInterface());
        }
        if (missing != Missing::CONFIGURATION) {
            core->setQevConfiguationInterface(configuration->getQevNotificationConfigurationInterface());
        }
    }

    // The guard is needed because some tests reset `core` themselves.
    ~CoreModuleTest() override {
        if (core) {
            core->stop();
        }
    }

    // One receiver object is registered both as object output and as trigger-result receiver, so
    // its lines interleave both kinds in call order.
    void addReceiver(const std::shared_ptr<RecordingCoreReceiver>& receiver) {
        core->addObjectOutputMessageInterface(receiver);
        core->addNotificationTriggerResultInterface(receiver);
    }

    // initialize() and start() must both succeed, in that order. Clearing afterwards drops what
    // the core sent while starting.
    void startWithReceiver() {
        addReceiver(receiver);
        ASSERT_TRUE(core->initialize());
        ASSERT_TRUE(core->start());
        receiver->clear();  // the announcement of the vehicle-status element
    }

    // Waits until the core has worked through everything queued so far.
    void settle() {
        // The service request enters the core's queue behind everything queued so far. Once its
        // n-th "out provideService" line appears, the earlier requests have been handled.
        // `settled` counts the calls, so each settle waits for one more such line.
        core->provideZunoService();
        ASSERT_TRUE(receiver->waitForCount(
            [](const std::string& line) { return line.find("out provideService") != std::string::npos; }, ++settled));
    }

    // Four channel types, of which only primary and audio get an active channel each. The requests
    // carry no transaction id.
    void displays() {
        core->createChanneltypes(
            tq::TransactionId(),
            {qev::ChannelType("primary-type", "PrimaryDisplay"), qev::ChannelType("secondary-type", "SecondaryDisplay"),
             qev::ChannelType("audio-type", "Audio"), qev::ChannelType("hud-type", "HUD")});
        for (const auto& [name, type] : {std::pair{"primary", "primary-type"}, std::pair{"audio", "audio-type"}}) {
            auto channel = std::make_shared<qev::Channel>();
            channel->setUuid(std::string(name) + "-uuid");
            channel->setName(name);
            channel->setChannelTypeUuid(type);
            channel->setActive(true);
            core->createChannel(tq::TransactionId(), channel);
        }
    }

    // Switch-on (transaction 1) and presentation start (2) of a notification the displays show.
    void showAndStart(unsigned id) {
        // The switch-on uses transaction id 1 and the presentation start uses 2; traces in the
        // tests refer to these ids.
        core->validateNotification(1, id);
        settle();  // a presentation start would overtake the switch-on
        core->presentationStarted(2, id, clock->now());
        settle();
    }

    // Lines of the receiver without the settling requests.
    std::vector<std::string> trace() const {
        // The settle() requests show up as "out provideService" lines. They are removed so traces
        // hold only what the tested requests caused.
        auto lines = receiver->lines();
        lines.erase(std::remove_if(
                        lines.begin(), lines.end(),
                        [](const std::string& line) { return line.find("out provideService") != std::string::npos; }),
                    lines.end());
        return lines;
    }

    // Collects log records so tests can check that messages were logged and at which level.
    ara::log::LogCapture capture;
    // The same manual clock serves as the core's time source and as its timer manager; timers fire
    // only when a test advances it.
    std::shared_ptr<tq::testing::ManualTimerManager> clock = std::make_shared<tq::testing::ManualTimerManager>();
    std::shared_ptr<tq::TransactionIdGenerator> ids = std::make_shared<tq::TransactionIdGenerator>();
    // Catalogue and configuration are separate modules, so a test can drop one of them without the
    // other.
    std::shared_ptr<qev::PersistencyModuleImpl> catalogue = loadedConfiguration();
    std::shared_ptr<qev::PersistencyModuleImpl> configuration = loadedConfiguration();
    std::shared_ptr<RecordingCoreReceiver> receiver = std::make_shared<RecordingCoreReceiver>();
    std::shared_ptr<CoreModuleImpl> core;
    // Number of settle() calls so far; it is the count the next wait must reach.
    std::size_t settled = 0;
};

// `web` is registered twice, so it hears each output twice. Its second call comes after
// `diagnostic`, as the journal order web, diagnostic, web shows.
TEST_F(CoreModuleTest, OutputsAreCalledInRegistrationOrderWithTheCallersTransactionId) {
    auto journal = std::make_shared<RecordingCoreReceiver>();
    auto web = std::make_shared<TaggedReceiver>("web", journal);
    auto diagnostic = std::make_shared<TaggedReceiver>("diagnostic", journal);
    core->addObjectOutputMessageInterface(web);
    core->addObjectOutputMessageInterface(diagnostic);
    core->addObjectOutputMessageInterface(web);  // twice: it hears everything twice
    startWithReceiver();
    displays();

    // A caller-given id is returned unchanged and tags the outputs it causes.
    EXPECT_EQ(77u, core->validateNotification(77, A064).getValue());
    settle();

    EXPECT_EQ((std::vector<std::string>{"web", "diagnostic", "web"}), journal->lines());
    const std::string created = "[77] out notificationCreated 0xA064 vehicleStatusElement";
    const auto heardByWeb = web->lines();
    EXPECT_EQ(2, std::count(heardByWeb.begin(), heardByWeb.end(), created));
    EXPECT_TRUE(contains(diagnostic->lines(), created));
}

// The generator starts at 500. The test checks only that the returned id is valid and that the
// same id prefixes both the output line and the trigger line.
TEST_F(CoreModuleTest, RequestWithoutTransactionIdGetsAFreshOneThatFollowsItToTheOutputs) {
    ids->setCurrentTransactionId(500);
    startWithReceiver();
    displays();
    settle();

    const auto id = core->validateNotification(tq::TransactionId(), A064);
    settle();

    ASSERT_TRUE(id.isValid());
    const auto prefix = "[" + std::to_string(id.getValue()) + "] ";
    EXPECT_TRUE(contains(trace(), prefix + "out notificationCreated 0xA064 vehicleStatusElement"));
    EXPECT_TRUE(contains(trace(), prefix + "trig presentationInitialized 0xA064"));
}

// After reset() the receiver has no other owner, so the core's reference to it is empty. The core
// must skip it and still inform the main receiver.
TEST_F(CoreModuleTest, OutputThatIsGoneIsSkippedAndTheOthersStillHearTheChange) {
    auto gone = std::make_shared<RecordingCoreReceiver>();
    addReceiver(gone);
    startWithReceiver();
    displays();
    gone.reset();

    core->validateNotification(3, A064);
    settle();

    EXPECT_TRUE(contains(trace(), "[3] out notificationCreated 0xA064 vehicleStatusElement"));
}

// Empty weak references are logged and dropped at registration. They do not count against
// initialize(), which still succeeds.
TEST_F(CoreModuleTest, EmptyReferencesAreNotRegisteredSoTheCoreStillInitialises) {
    core->addObjectOutputMessageInterface(std::weak_ptr<qev::ObjectOutputMessageInterface>());
    core->addNotificationTriggerResultInterface(std::weak_ptr<qev::NotificationTriggerResultInterface>());

    EXPECT_TRUE(core->initialize());
    EXPECT_TRUE(capture.contains("CoreModule: An empty ObjectOutputMessageInterface is not registered"));
    EXPECT_TRUE(capture.contains("CoreModule: An empty NotificationTriggerResultInterface is not registered"));
}

struct MissingReference {
    const char* name;
    Missing missing;
};

class CoreModuleRequiredInterfaces : public CoreModuleTest, public ::testing::WithParamInterface<MissingReference> {};

// Rewires with one reference left out. initialize() must fail and leave the status at CREATED.
TEST_P(CoreModuleRequiredInterfaces, InitialisationIsRefused) {
    wire(GetParam().missing);
    addReceiver(receiver);
    EXPECT_FALSE(core->initialize());
    EXPECT_EQ(tq::ModuleStatus::CREATED, core->getStatus());
}

INSTANTIATE_TEST_SUITE_P(Core, CoreModuleRequiredInterfaces,
                         ::testing::Values(MissingReference{"Logger", Missing::LOGGER},
                                           MissingReference{"TimerManager", Missing::TIMER_MANAGER},
                                           MissingReference{"Catalogue", Missing::CATALOGUE},
                                           MissingReference{"Configuration", Missing::CONFIGURATION}),
                         [](const ::testing::TestParamInfo<MissingReference>& tested) {
                             return std::string(tested.param.name);
                         });

// Unlike a receiver lost after start, a receiver that expires before initialize() makes
// initialisation fail.
TEST_F(CoreModuleTest, ReceiverThatIsGoneBeforeInitialisationMakesItFail) {
    addReceiver(receiver);
    receiver.reset();
    EXPECT_FALSE(core->initialize());
}

// A null timer manager is logged and ignored. The one set by wire() stays in place, so
// initialize() still succeeds.
TEST_F(CoreModuleTest, NullTimerManagerIsRefusedAndTheFormerOneStays) {
    core->setTimerManager(nullptr);
    EXPECT_TRUE(capture.contains("CoreModule: A TimerManager is attempted to be set, but it's a nullptr!"));
    EXPECT_TRUE(core->initialize());
}

// A module on the stack has no owning shared pointer, so handing out its interfaces throws
// std::bad_weak_ptr.
TEST(CoreModule, InterfacesAreHandedOutOnlyByAModuleOwnedByASharedPointer) {
    CoreModuleImpl unowned;
    EXPECT_THROW(unowned.getConditionMessageInterface(), std::bad_weak_ptr);
    EXPECT_THROW(unowned.getObjectInputMessageInterface(), std::bad_weak_ptr);
}

// Once the catalogue is gone, a switch-on yields no output and no warning or error log. clear()
// limits that check to records from this point on. A switch-off still reaches the state and is
// reported.
TEST_F(CoreModuleTest, WithoutCatalogueSwitchOnsVanishSilentlyWhileSwitchOffsStillReachTheState) {
    startWithReceiver();
    displays();
    settle();
    catalogue.reset();
    capture.clear();

    core->validateNotification(1, A064);
    settle();
    EXPECT_TRUE(trace().empty());
    for (const auto& record : capture.records()) {
        EXPECT_NE(ara::log::LogLevel::kWarn, record.level) << record.text;
        EXPECT_NE(ara::log::LogLevel::kError, record.level) << record.text;
    }

    core->invalidateNotification(2, A064);
    settle();
    EXPECT_EQ((std::vector<std::string>{"[2] trig notificationInvalidated 0xA064"}), trace());
}

// With the configuration gone, each id counts as permanently deactivated in both directions.
// Nothing is output, and a log line is written for each direction.
TEST_F(CoreModuleTest, WithoutConfigurationBothDirectionsAreRefusedAsPermanentlyDeactivated) {
    startWithReceiver();
    displays();
    configuration.reset();

    core->validateNotification(1, A064);
    core->invalidateNotification(2, A064);
    settle();

    EXPECT_TRUE(trace().empty());
    EXPECT_TRUE(capture.contains(
        "Notification with Id: 0xA064 cannot be activated. This notification is permanently deactivated."));
    EXPECT_TRUE(capture.contains(
        "Notification with Id: 0xA064 can not be deactivated. This notification is permanently deactivated."));
}

// A05A is already valid from transaction 1, so the second switch-on is refused. Its parameter is
// still created and output under transaction 2, and the caller's vector keeps its text.
TEST_F(CoreModuleTest, NotificationTheStateRefusesLeavesItsParametersBehind) {
    startWithReceiver();
    displays();
    core->validateNotification(1, A05A);
    qev::Parameter parameter;
    parameter.notificationId = A05A;
    parameter.id = "a05a-parameter";
    parameter.textValue = "Anna";
    std::vector<qev::Parameter> parameters{parameter};

    core->validateNotification(2, A05A, parameters);  // already valid: refused
    settle();

    EXPECT_EQ("Anna", parameters.front().textValue);
    EXPECT_TRUE(contains(trace(), "[2] out parameterCreated a05a-parameter 0xA05A Pos: 0 Anna"));
    EXPECT_TRUE(capture.contains("Cannot validate unknown notificationId: 0xA05A"));
}

// The switch-on is queued before any display request. The expected line shows it arriving at both
// channels, so the channel types and channels are in place by the time it is processed.
TEST_F(CoreModuleTest, ChannelRequestsOfHighPriorityOvertakeAQueuedSwitchOn) {
    addReceiver(receiver);
    ASSERT_TRUE(core->initialize());
    core->validateNotification(1, A064);  // queued first, processed after the displays exist
    displays();
    ASSERT_TRUE(core->start());
    settle();

    EXPECT_TRUE(contains(trace(), "[1] out activeNotificationChanged primary shows 0xA064, audio shows 0xA064"));
}

// ---- Show-time timer pool ----------------------------------------------------------------

TEST_F(CoreModuleTest, EveryChannelTypeTheStateAcceptsAddsOneTimerGroup) {
    // The four display types each add a group. The fifth request reuses the known name
    // PrimaryDisplay, is refused, and adds none.
    startWithReceiver();
    displays();
    core->createChanneltypes(9, {qev::ChannelType("another-uuid", "PrimaryDisplay")});  // name known: refused
    settle();

    EXPECT_EQ(4u, core->getShowtimeTimerPool().size());
}

// Without the core thread running, the test thread stands in for it.
TEST_F(CoreModuleTest, ShowtimeTimersOfOneNotificationShareAGroupAndAFullPoolGrowsWithAWarning) {
    // The core is initialised but not started, so these timer calls run on the test thread. The
    // pool starts empty, so the first start creates a group and logs the shortage warning once;
    // the other two timers of A064 reuse that group.
    addReceiver(receiver);
    ASSERT_TRUE(core->initialize());
    const auto& pool = core->getShowtimeTimerPool();

    core->startMinimalShowtimeTimer(1000, A064);
    core->startShortenedShowtimeTimer(4000, A064);
    core->startNormalShowtimeTimer(6000, A064);
    ASSERT_EQ(1u, pool.size());
    EXPECT_EQ(A064, pool[0]->getInvolvedNotificationId());
    // Only records of the CORE context, in the order they were logged.
    const auto logged = capture.texts("CORE");
    EXPECT_EQ(1, std::count(logged.begin(), logged.end(),
                            "Reserved timers insufficient! Creating new timers, since there are no timers available "
                            "for notificationId: 0xA064"));

    // A different notification cannot share A064's group, so a second group is created.
    core->startMinimalShowtimeTimer(1000, A011);
    ASSERT_EQ(2u, pool.size());
    EXPECT_EQ(A011, pool[1]->getInvolvedNotificationId());

    // Stopping frees the group and deactivates its timers. The freed group is then reused by A05A,
    // so the pool stays at two.
    core->stopShowtimeTimers(A064);
    EXPECT_EQ(qev::ShowtimeTimersGroup::FREE, pool[0]->getInvolvedNotificationId());
    EXPECT_FALSE(pool[0]->getNormalShowtimeTimer().isActive());
    core->startMinimalShowtimeTimer(1000, A05A);
    EXPECT_EQ(2u, pool.size());
    EXPECT_EQ(A05A, pool[0]->getInvolvedNotificationId());
    EXPECT_EQ(2u, clock->pendingCount());  // A011's and A05A's minimal timers
}

// Stopping an id that holds no group logs both warnings, in this order, and nothing else under
// CORE.
TEST_F(CoreModuleTest, StoppingTheTimersOfAnIdWithoutGroupLogsBothWarnings) {
    addReceiver(receiver);
    ASSERT_TRUE(core->initialize());
    core->stopShowtimeTimers(A064);
    EXPECT_EQ((std::vector<std::string>{"There are no timers being used by notificationId: 0xA064",
                                        "There are no timers being used for notificationId: 0xA064"}),
              capture.texts("CORE"));
}

// Ids are drawn from 40. Timer id 7 is unknown: it is logged and queues nothing. Timer id 1 queues
// a minimal-showtime message with the drawn id 40, which is processed after start().
TEST_F(CoreModuleTest, ExpiryOfAnUnknownTimerIdIsLoggedAndQueuesNothing) {
    ids->setCurrentTransactionId(40);
    addReceiver(receiver);
    ASSERT_TRUE(core->initialize());
    core->timerExpired(7, A064);
    core->timerExpired(1, A064);
    ASSERT_TRUE(core->start());
    settle();

    EXPECT_TRUE(capture.contains("The specified Timer ID: 7 does no exist"));
    std::vector<std::string> processed;
    for (const auto& text : capture.texts("CORE")) {
        if (text.rfind("Process Message(type=NOTIFICATION", 0) == 0) {
            processed.push_back(text);
        }
    }
    EXPECT_EQ((std::vector<std::string>{
                  "Process Message(type=NOTIFICATION_MINIMAL_SHOWTIME_REACHED id=40 notificationId=0xa064)"}),
              processed);
}

// After showAndStart three show-time timers are pending. Validating A011 stops all of them while
// it is processed.
TEST_F(CoreModuleTest, ShowtimeExpiryOfANotificationThatWasDisplacedMeanwhileIsIgnored) {
    startWithReceiver();
    displays();
    showAndStart(A064);
    ASSERT_EQ(3u, clock->pendingCount());
    core->validateNotification(3, A011);  // displaces it at once, its timers are stopped
    settle();
    ASSERT_EQ(0u, clock->pendingCount());
    const auto before = trace();

    // An expiry for A064 that arrives afterwards must change no output; it only logs that A064 is
    // no longer active.
    core->timerExpired(1, A064);  // an expiry that was already on its way
    settle();

    EXPECT_EQ(before, trace());
    EXPECT_TRUE(capture.contains("Show time reached for notification with ID 0xA064 which is not active anymore."));
}

// stop() cancels every pending timer and marks every group FREE. reinitialize() then empties the
// pool completely.
TEST_F(CoreModuleTest, StopFreesEveryGroupAndReinitialisationEmptiesThePool) {
    startWithReceiver();
    displays();
    showAndStart(A064);
    ASSERT_EQ(3u, clock->pendingCount());

    ASSERT_TRUE(core->stop());
    EXPECT_EQ(0u, clock->pendingCount());
    for (const auto& group : core->getShowtimeTimerPool()) {
        EXPECT_EQ(qev::ShowtimeTimersGroup::FREE, group->getInvolvedNotificationId());
    }
    ASSERT_TRUE(core->reinitialize());
    EXPECT_TRUE(core->getShowtimeTimerPool().empty());
}

// A43B's invalidation leaves one wait of 1300 ms pending.
TEST_F(CoreModuleTest, LateExpiriesAfterTheCoreIsGoneDoNothing) {
    startWithReceiver();
    displays();
    showAndStart(A43B);
    clock->advance(1000ms);
    settle();
    core->invalidateNotification(3, A43B);  // a retrigger notification: waits 1300 ms
    settle();
    ASSERT_TRUE(contains(trace(), "[3] trig notificationInvalidated 0xA43B"));

    // Stopping and releasing the core removes the show-time timers but not the wait. The test then
    // advances past it and checks only that it has fired and left nothing pending.
    ASSERT_TRUE(core->stop());
    core.reset();
    EXPECT_EQ(1u, clock->pendingCount());  // the retrigger wait; the show-time timers went with the core
    clock->advance(10s);
    EXPECT_EQ(0u, clock->pendingCount());
}

}  // namespace
