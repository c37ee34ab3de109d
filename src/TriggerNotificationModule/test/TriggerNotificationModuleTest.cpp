/*
 * Drives TriggerNotificationModuleImpl through its public entry points while it runs its own
 * message thread. The fixture wires in a logger, a transaction id generator, a manual timer
 * manager, a recording core interface and a fixed trigger map, then initializes and starts the
 * module. Requests enter through the enque* methods and core reports through the result interface.
 * The tests watch the effects in the recording core's trace, in the captured log and in the
 * provider's Notifications and Parameters resources. Messages are handled asynchronously, so tests
 * wait on trace or log lines, or call fence(). Timers expire only when a test advances the manual
 * timer manager.
 */
#include "TriggerNotificationModule/TriggerNotificationModuleImpl.h"

#include "ConditionCheckerModule/testsupport/RecordingConditionMessageInterface.h"
#include "TriggerNotificationModule/provider/Notification.h"
#include "TriggerNotificationModule/provider/NotificationsInitializer.h"
#include "TriggerNotificationModule/provider/Parameter.h"
#include "TriggerNotificationModule/provider/ParametersInitializer.h"
#include "TriggerNotificationModule/provider/ServiceIdentity.h"
#include "TriggerNotificationModule/provider/SkeletonDelegate.h"
#include "test/ClientRequests.h"
#include "testsupport/FixedNotificationMap.h"

#include <ara/com/testing/SkeletonClient.h>
#include <ara/log/LogCapture.h>
#include <tq/testing/ManualTimerManager.h>
#include <tq/testing/Printed.h>
#include <tq/testing/TestLogging.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace qev {
namespace {

namespace dt = kpx::services::ovq::internal::datatypes;
namespace tn = kpx::services::ovq::triggernotification;
using dt::UUID;
using Reference = OVQInput::ParameterReference;
using testing::parameterReference;
using Skeleton = kpx::services::triggernotification::skeleton::TriggerNotificationSkeleton;
// The instance the started module offers its service under: OffersTheServiceWhileItRuns looks it
// up, and a second module's refusal log names it.
const std::string INSTANCE = "TriggerNotification_ProvidedSomeipServiceInstance";

// Global id that both Navigation/3 and Navigation/4 map to in the fixture; the core's trace prints
// it in lowercase hex, as "0xa05a".
constexpr unsigned NAVI_ID = 0xA05A;
// A notification that no test element maps to: its creation marks that every earlier
// message of normal priority was handled.
constexpr unsigned FENCE_ID = 0xFE;

// Keys are all zero except the first byte, so each small number gives a distinct key that tests
// can rebuild later to look up the same element.
UUID uuidOf(std::uint8_t first) {
    dt::UUIDKey key{};
    key[0] = first;
    return dt::fromKey(key);
}

// Expected trace and log lines are built from the ids the enque* methods return, printed the same
// way the module prints them.
std::string txText(tq::TransactionId id) { return tq::testing::printed(id); }

class TriggerModule : public ::testing::Test {
protected:
    // Navigation has two internal ids mapped to one global id, so a report for NAVI_ID has more
    // than one candidate element; Fence/1 gives fence() a mapped id.
    TriggerModule() {
        triggerKeys->add("Navigation", 3, NAVI_ID);
        triggerKeys->add("Navigation", 4, NAVI_ID);
        triggerKeys->add("Fence", 1, FENCE_ID);
        // Dependencies must be set before initialize(), which fails when some of them are missing
        // (see RequiresLoggerCoreTriggerMapAndTimerManagerButNoTransactionIdGenerator).
        wire(*module);
        EXPECT_TRUE(module->initialize());
        EXPECT_TRUE(module->start());
    }
    // Stops the module thread in the destructor body, which runs before the members it uses (core,
    // timers, map, log capture) are destroyed.
    ~TriggerModule() override { module->stop(); }

    // Shared by the fixture's module and by the extra modules of later tests, so all of them
    // report into the same core trace and log capture.
    void wire(TriggerNotificationModuleImpl& target) {
        target.setLogger(tq::testing::makeLogger("TRIG"));
        target.setTransactionIdGenerator(std::make_shared<tq::TransactionIdGenerator>());
        target.setTimerManager(timers);
        target.setConditionMessageInterface(core);
        target.setNotificationMapInterface(triggerKeys);
    }

    // Writes the element straight into the provider's Notifications resource under the given key,
    // bypassing the service and the core. The ASSERT only returns from this helper, yet it still
    // marks the test failed when apply() gives a nonzero code.
    void addNotification(const UUID& key, const std::string& client, std::uint32_t internalId,
                         std::vector<Reference> parameters = {}) {
        auto initializer = module->provider()->getNotifications().prepareInitializer(key);
        initializer.setClientId(client).setInternalNotificationId(internalId).setParameter(std::move(parameters));
        ASSERT_EQ(0, initializer.apply().code);
    }
    // Every parameter gets a distance of 250 yards;
    // CreationCarriesTheReferencedParametersInReferenceOrder checks exactly these values.
    void addParameter(const UUID& key, const std::string& name, std::uint32_t position) {
        auto initializer = module->provider()->getParameters().prepareInitializer(key);
        initializer.setName(name).setPosition(position).setDistanceValue(250U).setDistanceUnit(
            tn::DistanceUnits_t::yard);
        ASSERT_EQ(0, initializer.apply().code);
    }
    // Returns the first element stored under the key; at(0) throws when the key has none.
    std::shared_ptr<tn::provider::Notification> notification(const UUID& key) const {
        return module->provider()->getNotifications().getByKey(key).elements.at(0);
    }
    /// Waits until the module thread handled every normal message queued before.
    void fence() {
        const auto id = module->enqueCreateNotification(FENCE_ID);
        // The wait matches this fence's own transaction id, so an earlier fence's trace line
        // cannot satisfy it.
        ASSERT_TRUE(core->trace().waitFor("validateNotification id=" + txText(id) + " 0xfe"));
    }

    ara::log::LogCapture capture;
    std::shared_ptr<testing::FixedNotificationMap> triggerKeys = std::make_shared<testing::FixedNotificationMap>();
    std::shared_ptr<testing::RecordingConditionMessageInterface> core =
        std::make_shared<testing::RecordingConditionMessageInterface>();
    std::shared_ptr<tq::testing::ManualTimerManager> timers = std::make_shared<tq::testing::ManualTimerManager>();
    std::shared_ptr<TriggerNotificationModuleImpl> module = std::make_shared<TriggerNotificationModuleImpl>();
};

// The overload without a parameter list and the one with an empty list both reach the core, each
// under its own transaction id.
TEST_F(TriggerModule, CreationSwitchesTheNotificationOnWithTheRequestsTransactionId) {
    const auto first = module->enqueCreateNotification(NAVI_ID);
    const auto second = module->enqueCreateNotification(NAVI_ID, {});
    // The module thread calls the core asynchronously, so the test waits for both lines before it
    // compares the whole trace.
    ASSERT_TRUE(core->trace().waitForCount(2));
    EXPECT_NE(first, second);
    EXPECT_EQ((std::vector<std::string>{"validateNotification id=" + txText(first) + " 0xa05a",
                                        "validateNotification id=" + txText(second) + " 0xa05a"}),
              core->trace().lines());
    EXPECT_TRUE(capture.waitForText("EnqueCreateNotification: No Parameters, creating Notification without Parameters "
                                    "instead.",
                                    "TRIG"));
}

TEST_F(TriggerModule, CreationCarriesTheReferencedParametersInReferenceOrder) {
    addParameter(uuidOf(1), "first", 1);
    addParameter(uuidOf(2), "second", 2);
    // The references are given as 2 then 1, while the positions are 1 and 2; the core must receive
    // them in reference order, not in position order.
    const auto id = module->enqueCreateNotification(NAVI_ID, {parameterReference(uuidOf(2)), parameterReference(uuidOf(1))});
    ASSERT_TRUE(core->trace().waitFor("validateNotification id=" + txText(id) + " 0xa05a parameters=2"));
    const auto parameters = core->parameters();
    ASSERT_EQ(2U, parameters.size());
    EXPECT_EQ("second", parameters[0].name);
    EXPECT_EQ("first", parameters[1].name);
    // Each parameter sent to the core carries the notification's global id, its key as text, its
    // position and the distance set by addParameter; speed was never set, so it stays empty.
    EXPECT_EQ(NAVI_ID, parameters[0].notificationId);
    EXPECT_EQ(dt::ToString(uuidOf(2)), parameters[0].id);
    EXPECT_EQ(2U, parameters[0].position);
    EXPECT_EQ(std::optional<std::uint32_t>(250), parameters[0].distanceValue);
    EXPECT_EQ(std::optional<Parameter::DistanceUnit>(Parameter::DistanceUnit::YARD), parameters[0].distanceUnit);
    EXPECT_FALSE(parameters[0].speedValue.has_value());
}

TEST_F(TriggerModule, CreationWithAMissingParameterGoesOnWithoutAnyParameter) {
    addParameter(uuidOf(1), "first", 1);
    addParameter(uuidOf(3), "third", 3);
    // Key 2 was never added. One missing reference makes the core receive no parameters at all,
    // not the two that exist.
    const auto id = module->enqueCreateNotification(
        NAVI_ID, {parameterReference(uuidOf(1)), parameterReference(uuidOf(2)), parameterReference(uuidOf(3))});
    ASSERT_TRUE(core->trace().waitFor("validateNotification id=" + txText(id) + " 0xa05a"));
    EXPECT_TRUE(core->parameters().empty());
}

TEST_F(TriggerModule, CreationOfAnUnknownNotificationReachesNoCore) {
    // 0xFFFFFFFF is not in the trigger map.
    module->enqueCreateNotification(0xFFFFFFFF);
    fence();
    // After the fence, the trace holds only the fence's own line, so the unknown id never produced
    // a core call.
    EXPECT_EQ(1U, core->trace().lines().size());
    EXPECT_TRUE(capture.waitForText("No global ID found", "TRIG"));
}

TEST_F(TriggerModule, DeletionSwitchesTheMappedNotificationOff) {
    // The unmapped internal id 99 still receives a transaction id of its own, but only the mapped
    // request reaches the core.
    const auto unknown = module->enqueDeleteNotification("Navigation", 99);
    const auto known = module->enqueDeleteNotification("Navigation", 3);
    ASSERT_TRUE(core->trace().waitForCount(1));
    EXPECT_NE(unknown, known);
    EXPECT_EQ(std::vector<std::string>{"invalidateNotification id=" + txText(known) + " 0xa05a"}, core->trace().lines());
    EXPECT_TRUE(capture.waitForText("No global ID found - invalidation not possible", "TRIG"));
}

TEST_F(TriggerModule, ParameterUpdateGoesToTheNotificationOfTheFirstReferringElement) {
    // Both elements refer to parameter 9, and Navigation/3 maps to NAVI_ID. The update reaches the
    // core as 0xa05a/4, where 4 is the parameter's position.
    addParameter(uuidOf(9), "distance", 4);
    addNotification(uuidOf(1), "Navigation", 3, {parameterReference(uuidOf(9))});
    addNotification(uuidOf(2), "Fence", 1, {parameterReference(uuidOf(9))});
    const auto id = module->enqueUpdateParameter(parameterReference(uuidOf(9)));
    ASSERT_TRUE(core->trace().waitFor("updateParameter id=" + txText(id) + " 0xa05a/4"));
    fence();
    // Two lines: the update and the fence. The Fence element, which also refers to parameter 9,
    // received no update of its own.
    EXPECT_EQ(2U, core->trace().lines().size());
}

TEST_F(TriggerModule, ParameterUpdateWithoutAReferringNotificationIsDropped) {
    addParameter(uuidOf(9), "distance", 4);
    addNotification(uuidOf(1), "Navigation", 3);
    // Key 9 exists but no notification refers to it, and key 8 does not exist; each request is
    // still given a distinct transaction id.
    const auto first = module->enqueUpdateParameter(parameterReference(uuidOf(9)));
    const auto second = module->enqueUpdateParameter(parameterReference(uuidOf(8)));
    EXPECT_NE(first, second);
    fence();
    // Only the fence line is in the trace: neither update reached the core.
    EXPECT_EQ(1U, core->trace().lines().size());
    EXPECT_TRUE(capture.waitForText("EnqueUpdateParameter: Unsuccessful update call to Core. No Notification contains "
                                    "a reference to this Parameter yet or an invalid one does.",
                                    "TRIG"));
}

TEST_F(TriggerModule, ValidityChecksAnswerAtOnce) {
    // The check* methods answer with futures that are already ready, without going through the
    // message queue.
    auto found = module->checkNotificationValidity("Navigation", 3);
    ASSERT_TRUE(found.is_ready());
    EXPECT_EQ(NAVI_ID, found.get());
    EXPECT_TRUE(capture.waitForText("Global ID found for source = Navigation, InternalID = 3: 0xA05A", "TRIG"));
    // An unmapped id is answered with 0xFFFFFFFF rather than with a failure.
    EXPECT_EQ(0xFFFFFFFFU, module->checkNotificationValidity("Navigation", 5).get());
    EXPECT_TRUE(capture.waitForText("No global ID found for source = Navigation, InternalID = 5", "TRIG"));

    addParameter(uuidOf(1), "first", 1);
    addParameter(uuidOf(3), "third", 3);
    // An empty list counts as valid, while a single missing key makes the whole list invalid.
    EXPECT_TRUE(module->checkParametersValidity({}).get());
    EXPECT_TRUE(module->checkParametersValidity({parameterReference(uuidOf(1)), parameterReference(uuidOf(3))}).get());
    EXPECT_FALSE(module->checkParametersValidity({parameterReference(uuidOf(1)), parameterReference(uuidOf(2))}).get());
    EXPECT_TRUE(module->checkParameterValidity(parameterReference(uuidOf(3))).get());
    // A reference into the Notifications resource never names a parameter, whatever its key.
    EXPECT_FALSE(module->checkParameterValidity(parameterReference(uuidOf(3), 0)).get());
    // A hand-built reference whose leading fields differ from parameterReference's is refused,
    // although key 3 exists.
    EXPECT_FALSE(module->checkParameterValidity(Reference{0x6058, 1, 1, uuidOf(3)}).get());
}

// One core report per case: a name used as the test suffix, the interface method to call, the
// state the chosen element should end in, and whether it ends up confirmed.
struct ResultCase {
    const char* name;
    std::function<tq::TransactionId(NotificationTriggerResultInterface&, tq::TransactionId, unsigned)> report;
    tn::PresentationStates_t state;
    bool confirmed;
};

// Reuses TriggerModule's wiring and start-up for every parameter case.
class TriggerModuleResults : public TriggerModule, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(TriggerModuleResults, GoIntoTheFirstElementThatMapsToTheNotification) {
    // Navigation/4 under key 2 is added before Navigation/3 under key 1, and both map to NAVI_ID.
    // Only key 1 is expected to change, so the element chosen does not follow insertion order.
    addNotification(uuidOf(2), "Navigation", 4);
    addNotification(uuidOf(1), "Navigation", 3);
    addNotification(uuidOf(3), "Fence", 1);
    // The interface comes as a weak pointer; lock() succeeds while the fixture still holds the
    // module.
    auto results = module->getNotificationTriggerResultInterface().lock();
    ASSERT_TRUE(results);
    // Each report hands back the transaction id it was given, here 77.
    EXPECT_EQ(tq::TransactionId(77), GetParam().report(*results, tq::TransactionId(77), NAVI_ID));
    // The report is applied on the module thread; the fence makes sure it was handled before the
    // element is read.
    fence();
    EXPECT_EQ(GetParam().state, notification(uuidOf(1))->presentationState());
    EXPECT_EQ(GetParam().confirmed, notification(uuidOf(1))->isConfirmed());
    // The other Navigation element and the Fence element keep the default state and stay
    // unconfirmed.
    for (const auto& untouched : {uuidOf(2), uuidOf(3)}) {
        EXPECT_EQ(tn::PresentationStates_t{}, notification(untouched)->presentationState());
        EXPECT_FALSE(notification(untouched)->isConfirmed());
    }
}

using R = NotificationTriggerResultInterface;
// A confirmation leaves the presentation state at its default and only sets the confirmed flag.
INSTANTIATE_TEST_SUITE_P(
    CoreReports, TriggerModuleResults,
    ::testing::Values(
        ResultCase{"Started", std::mem_fn(&R::presentationStarted), tn::PresentationStates_t(1), false},
        ResultCase{"ShortenedShowtime", std::mem_fn(&R::shortenedPresentationShowtimeReached),
                   tn::PresentationStates_t(3), false},
        ResultCase{"Finished", std::mem_fn(&R::presentationFinished), tn::PresentationStates_t(5), false},
        ResultCase{"Postponed", std::mem_fn(&R::presentationPostponed), tn::PresentationStates_t(6), false},
        ResultCase{"ConfirmedKeepsTheState", std::mem_fn(&R::notificationConfirmed), tn::PresentationStates_t{}, true}),
    [](const ::testing::TestParamInfo<ResultCase>& tested) { return std::string(tested.param.name); });

TEST_F(TriggerModule, ResultsForANotificationWithoutElementAreDropped) {
    addNotification(uuidOf(1), "Navigation", 3);
    // 0xB0B0 is not in the trigger map, so no element is found; the log names NoneUUID and the
    // stored element stays unchanged.
    module->presentationStarted(tq::TransactionId(5), 0xB0B0);
    fence();
    EXPECT_EQ(tn::PresentationStates_t{}, notification(uuidOf(1))->presentationState());
    EXPECT_TRUE(capture.waitForText("processChangedPresentationState uuid: NoneUUID", "TRIG"));
}

TEST_F(TriggerModule, CoreGoneIsReportedAndNothingIsSent) {
    // After the fixture drops its pointer, the module logs that it has no core when it tries to
    // send the creation.
    core.reset();
    module->enqueCreateNotification(NAVI_ID);
    EXPECT_TRUE(capture.waitForText("ConditionMessageInterface is null", "TRIG"));
}

// Two deletion timers and one parameter-reference timer, each set to 10000 ms. At 9999 ms none of
// them has expired; one more millisecond expires all three, and each expiry is logged as a message
// of its own.
TEST_F(TriggerModule, TimerExpiriesBecomeOneMessageEach) {
    module->startNotificationDeletionTimeoutTimer(10000, tq::TransactionId(41), NAVI_ID);
    module->startNotificationDeletionTimeoutTimer(10000, tq::TransactionId(42), NAVI_ID);
    module->startCheckParameterReferenceTimer(10000, {tq::Uuid{}});
    timers->advance(std::chrono::milliseconds(9999));
    fence();
    // Before expiry, no captured line may report a time-out.
    for (const auto& record : capture.records()) {
        EXPECT_EQ(std::string::npos, record.text.find("isTimeout=1")) << record.text;
    }
    timers->advance(std::chrono::milliseconds(1));
    // Builds a matcher for one request's time-out line, so that 41 and 42 are each checked on
    // their own.
    const auto timeoutOf = [](int request) {
        return [request](const ara::log::LogRecord& record) {
            return record.text.find("deleteRequestTxnId=" + std::to_string(request)) != std::string::npos &&
                   record.text.find("isTimeout=1") != std::string::npos;
        };
    };
    EXPECT_TRUE(capture.waitFor(timeoutOf(41)));
    EXPECT_TRUE(capture.waitFor(timeoutOf(42)));
    // The default tq::Uuid is logged as all zeros, followed by ';'.
    EXPECT_TRUE(capture.waitFor([](const ara::log::LogRecord& record) {
        return record.text.find("parameterUUIDs=00000000-0000-0000-0000-000000000000;") != std::string::npos;
    }));
}

// The service is offered while the module runs, withdrawn on stop, and offered again after
// reinitialize and start. Reinitialize also installs the delegate again as the Notifications
// handler.
TEST_F(TriggerModule, OffersTheServiceWhileItRuns) {
    ara::com::testing::SkeletonClient<Skeleton> client(Skeleton::kServiceName, ara::com::InstanceIdentifier(INSTANCE));
    EXPECT_TRUE(client.offered());
    EXPECT_EQ(&module->delegate(), module->provider()->getNotifications().handler());
    EXPECT_EQ(&module->delegate(), module->provider()->getParameters().validator());
    ASSERT_TRUE(module->stop());
    EXPECT_FALSE(client.offered());
    ASSERT_TRUE(module->reinitialize());
    EXPECT_EQ(&module->delegate(), module->provider()->getNotifications().handler());
    ASSERT_TRUE(module->start());
    EXPECT_TRUE(client.offered());
}

// A logger, the core, the trigger map and the timer manager are required; without a transaction
// id generator the requests go to the core under the invalid id.
TEST_F(TriggerModule, RequiresLoggerCoreTriggerMapAndTimerManagerButNoTransactionIdGenerator) {
    // One dependency to clear, and whether initialize() still succeeds without it.
    struct Lack {
        const char* name;
        std::function<void(TriggerNotificationModuleImpl&)> unwire;
        bool initialises;
    };
    const Lack lacks[] = {
        {"logger", [](auto& target) { target.setLogger(nullptr); }, false},
        {"core", [](auto& target) { target.setConditionMessageInterface({}); }, false},
        {"trigger map", [](auto& target) { target.setNotificationMapInterface({}); }, false},
        {"timer manager", [](auto& target) { target.setTimerManager(nullptr); }, false},
        {"generator", [](auto& target) { target.setTransactionIdGenerator(nullptr); }, true},
    };
    // The fixture's module is stopped first: a running module already offers the same instance,
    // and then a second module cannot start (see DoesNotStartWhenTheServiceCannotBeOffered).
    ASSERT_TRUE(module->stop());
    for (const auto& lack : lacks) {
        SCOPED_TRACE(lack.name);
        auto other = std::make_shared<TriggerNotificationModuleImpl>();
        wire(*other);
        lack.unwire(*other);
        EXPECT_EQ(lack.initialises, other->initialize());
        if (lack.initialises) {
            ASSERT_TRUE(other->start());
            // Without a generator, the returned id is invalid and the core receives the default
            // TransactionId.
            EXPECT_FALSE(other->enqueCreateNotification(NAVI_ID).isValid());
            EXPECT_TRUE(core->trace().waitFor("validateNotification id=" + txText(tq::TransactionId()) + " 0xa05a"));
            EXPECT_TRUE(other->stop());
        }
    }
}

// The fixture's module already offers INSTANCE, so the second module initializes but its start
// fails and is logged.
TEST_F(TriggerModule, DoesNotStartWhenTheServiceCannotBeOffered) {
    auto other = std::make_shared<TriggerNotificationModuleImpl>();
    wire(*other);
    ASSERT_TRUE(other->initialize());
    EXPECT_FALSE(other->start());
    EXPECT_TRUE(capture.waitForText(
        "service instance TriggerNotification/" + INSTANCE + " is offered already", "TRIG"));
}

TEST_F(TriggerModule, ASwitchOffOfANotificationOfNoTriggerConcernsNoClient) {
    // Clearing the log first means the level check below sees only this test's records.
    capture.clear();
    // 0xA6EA is in no trigger mapping.
    module->notificationInvalidated(tq::TransactionId(5), 0xA6EA);
    EXPECT_TRUE(capture.waitForText("processNotificationIsInvalid: The notificationId 0xa6ea belongs to no trigger",
                                    "TRIG"));
    fence();
    // Besides the framework's trace of every message it takes, nothing above debug.
    for (const auto& record : capture.records()) {
        // rfind with position 0 tests whether the text starts with "Process ".
        const bool trace = record.text.rfind("Process ", 0) == 0 && record.level == ara::log::LogLevel::kInfo;
        EXPECT_TRUE(record.context != "TRIG" || trace || record.level >= ara::log::LogLevel::kDebug) << record.text;
    }
}

TEST_F(TriggerModule, TheCoresSwitchOffAnswersTheClientsDeletion) {
    auto& notifications = module->provider()->getNotifications();
    // Creates and deletes through the delegate as a client would. The deletion stays unanswered
    // until the core reports the invalidation under the request's transaction id.
    const auto key = testing::createNotification(module->delegate(), notifications, "Navigation", 3).key.value();
    auto answer = testing::deleteNotification(module->delegate(), notifications, {key});
    ASSERT_TRUE(core->trace().waitForCount(2));
    const auto off = core->trace().lines().at(1);
    ASSERT_EQ(0U, off.rfind("invalidateNotification id=", 0)) << off;
    // The id is read from the text after '='. For "invalidateNotification id=17 0xa05a", stoul
    // reads 17 and stops at the space.
    const auto request = static_cast<tq::TransactionId>(std::stoul(off.substr(off.find('=') + 1)));
    EXPECT_FALSE(answer.is_ready());

    module->notificationInvalidated(request, NAVI_ID);
    // The answer is 0 and the element is gone: a lookup by its key now gives 404.
    EXPECT_EQ(0, answer.get().answer);
    EXPECT_EQ(404, notifications.getByKey(key).code);
    // The deletion's time-out finds it settled.
    timers->advance(std::chrono::milliseconds(10000));
    EXPECT_TRUE(capture.waitForText("processNotificationIsInvalid: The notificationId 0xa05a was already deleted", "TRIG"));
}

// Without an invalidation from the core, the 10000 ms time-out answers the deletion with 500 and
// keeps the element. It also deletes the parameter, which no notification refers to.
TEST_F(TriggerModule, AnUnansweredDeletionTimesOutAndAnUnreferencedParameterGoes) {
    auto& notifications = module->provider()->getNotifications();
    auto& parameters = module->provider()->getParameters();
    const auto key = testing::createNotification(module->delegate(), notifications, "Navigation", 3).key.value();
    const auto parameter = testing::createParameter(module->delegate(), parameters, "distance").key.value();
    auto answer = testing::deleteNotification(module->delegate(), notifications, {key});
    ASSERT_TRUE(core->trace().waitForCount(2));
    timers->advance(std::chrono::milliseconds(10000));
    EXPECT_EQ(500, answer.get().answer);
    EXPECT_EQ(0, notifications.getByKey(key).code);
    EXPECT_TRUE(capture.waitFor([](const ara::log::LogRecord& record) {
        return record.text.find("The parameter with uuid: {") != std::string::npos &&
               record.text.find("}was deleted") != std::string::npos;
    }));
    EXPECT_EQ(404, parameters.getByKey(parameter).code);
}

// Stopping answers the deletion that is still pending with 500 and leaves the element in place.
TEST_F(TriggerModule, StopAnswersThePendingDeletions) {
    auto& notifications = module->provider()->getNotifications();
    const auto key = testing::createNotification(module->delegate(), notifications, "Navigation", 3).key.value();
    auto answer = testing::deleteNotification(module->delegate(), notifications, {key});
    ASSERT_TRUE(module->stop());
    EXPECT_EQ(500, answer.get().answer);
    EXPECT_EQ(0, notifications.getByKey(key).code);
}

}  // namespace
}  // namespace qev
