/*
 * Drives SwitchOnOffChecker through its public calls and through a probe that reads and edits its
 * private state. The fixture connects a recording activator whose trace turns every report into a
 * text line, so each test checks the list of lines. Tests add their own entries to a resource's
 * list through the probe. noteRun records each run of a list with the size of the stored content,
 * and accCondition switches one notification on the ACC content. The checker is initialized only
 * after the activator and logger are set; tests then feed resource updates and service timeouts
 * and check the reports, received marks, stored content and on states that follow.
 */
#include "ConditionCheckerModule/SwitchOnOffChecker.h"
#include "ConditionCheckerModule/testsupport/RecordingNotificationActivator.h"
#include "ConditionCheckerModule/testsupport/SwitchOnOffCheckerProbe.h"
#include "ConditionCheckerModule/testsupport/TraceText.h"
#include "TestConditions.h"

#include <ara/log/LogCapture.h>
#include <tq/testing/TestLogging.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using qev::ConditionCheckerService;
using qev::ConditionCheckerServiceResource;
using qev::SwitchOnOffChecker;
using qev::testing::acc;
using qev::testing::accCondition;
using qev::testing::CallTrace;
using qev::testing::SwitchOnOffCheckerProbe;
using Resource = ConditionCheckerServiceResource;
using Lines = std::vector<std::string>;

// Where the list entries of these tests write; set by the fixture.
CallTrace* listTrace = nullptr;

// An entry that notes that the list of R ran, and what content R had then.
template <Resource R>
void noteRun(SwitchOnOffChecker& checker) {
    // printed(R) gives the resource name, and storedData gives the checker's own copy of R's
    // content, so the line shows exactly the content the list saw when it ran.
    listTrace->add("run " + qev::testing::printed(R) + " size=" +
                   std::to_string(SwitchOnOffCheckerProbe::storedData<R>(checker).size()));
}

// Each test gets a new checker and activator. listTrace points noteRun at the activator's own
// trace, so list runs and reports fall into one ordered list of lines.
class SwitchOnOffCheckerTest : public ::testing::Test {
protected:
    void SetUp() override {
        listTrace = &activator->trace();
        checker.setNotificationActivator(activator);
        checker.setLogger(tq::testing::makeLogger("CHEC"));
        // ASSERT ends the test at once if initialize returns false, so no update reaches a checker
        // that failed to initialize.
        ASSERT_TRUE(checker.initialize());
    }

    void updateAcc(std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs) {
        checker.update(Resource::ACC_NOTIFICATIONS, acc(std::move(pairs)));
    }
    void timeout(ConditionCheckerService service, tq::ServiceTimeout kind) {
        checker.serviceTimeoutChanged(service, kind);
    }
    Lines lines() const { return activator->trace().lines(); }
    bool received(Resource resource) const { return SwitchOnOffCheckerProbe::isResourceReceived(checker, resource); }

    // The fixture's shared pointer keeps the activator alive; one test replaces it to leave the
    // checker without a live activator.
    std::shared_ptr<qev::testing::RecordingNotificationActivator> activator =
        std::make_shared<qev::testing::RecordingNotificationActivator>();
    SwitchOnOffChecker checker;
    SwitchOnOffCheckerProbe probe{checker};
};

TEST_F(SwitchOnOffCheckerTest, ReportsEachChangeOfAConditionOnce) {
    probe.addToList(Resource::ACC_NOTIFICATIONS, &accCondition<0xA000, 1>);
    // The values 0,1,1,0,0,1 give three lines. The first 0 finds the notification already off and
    // reports nothing; 1 reports validate; the repeated 1 adds nothing; 0 reports invalidate; the
    // second 0 adds nothing; and the last 1 validates again.
    for (std::uint32_t value : {0u, 1u, 1u, 0u, 0u, 1u}) {
        updateAcc({{1, value}});
    }
    EXPECT_EQ((Lines{"validateNotification 0xa000", "invalidateNotification 0xa000", "validateNotification 0xa000"}),
              lines());
    EXPECT_TRUE(SwitchOnOffCheckerProbe::isSwitchedOn(checker, 0xA000));
}

TEST_F(SwitchOnOffCheckerTest, IdsWithoutAConditionAreIgnored) {
    // None of these ids has a condition, so neither form of validate, nor invalidate, reaches the
    // activator or switches the id on.
    for (unsigned int id : {0x9FFFu, 0xA001u, 0xAA46u}) {
        checker.validateNotification(id);
        std::vector<qev::Parameter> parameters(1);
        checker.validateNotification(id, parameters);
        checker.invalidateNotification(id);
        EXPECT_FALSE(SwitchOnOffCheckerProbe::isSwitchedOn(checker, id));
    }
    checker.invalidateNotification(0xA000);  // has a condition, but is off already
    EXPECT_EQ(Lines{}, lines());
}

TEST_F(SwitchOnOffCheckerTest, AnUpdateMarksTheResourceStoresACopyAndRunsItsListInOrder) {
    // noteRun is added before the condition, so in every run its line comes ahead of the
    // condition's report.
    probe.addToList(Resource::ACC_NOTIFICATIONS, &noteRun<Resource::ACC_NOTIFICATIONS>);
    probe.addToList(Resource::ACC_NOTIFICATIONS, &accCondition<0xA004, 2>);
    auto data = acc({{1, 7}, {2, 1}});
    checker.update(Resource::ACC_NOTIFICATIONS, data);
    EXPECT_TRUE(received(Resource::ACC_NOTIFICATIONS));
    data->clear();  // the client's vector; the checker keeps its own copy
    EXPECT_EQ(2u, SwitchOnOffCheckerProbe::storedData<Resource::ACC_NOTIFICATIONS>(checker).size());

    // Both of these updates rerun the list. The now-empty vector is stored as empty content, so
    // 0xa004 finds no type-2 element and is invalidated. The null pointer is stored as empty
    // content too, and the condition, already off, reports nothing.
    checker.update(Resource::ACC_NOTIFICATIONS, data);
    checker.update(Resource::ACC_NOTIFICATIONS, std::shared_ptr<std::vector<qev::ACC_Notifications>>());
    EXPECT_EQ((Lines{"run ACC_NOTIFICATIONS size=2", "validateNotification 0xa004", "run ACC_NOTIFICATIONS size=0",
                     "invalidateNotification 0xa004", "run ACC_NOTIFICATIONS size=0"}),
              lines());
}

TEST_F(SwitchOnOffCheckerTest, TheRecordTypePicksContentAndListAndTheResourceOnlyTheReceivedMark) {
    probe.addToList(Resource::ACC_NOTIFICATIONS, &noteRun<Resource::ACC_NOTIFICATIONS>);
    probe.addToList(Resource::AIRBAG_NOTIFICATIONS, &noteRun<Resource::AIRBAG_NOTIFICATIONS>);
    // AIRBAG_NOTIFICATIONS is passed with ACC records. The record type stores the one element as
    // ACC content and runs the ACC list, while the resource sets only AIRBAG's received mark.
    checker.update(Resource::AIRBAG_NOTIFICATIONS, acc({{1, 1}}));
    EXPECT_TRUE(received(Resource::AIRBAG_NOTIFICATIONS));
    EXPECT_FALSE(received(Resource::ACC_NOTIFICATIONS));

    // The update under resource value 66 adds no line, so the single line is the size=1 run from
    // the AIRBAG update.
    checker.update(static_cast<Resource>(66), acc({{1, 1}, {2, 2}}));
    EXPECT_EQ(Lines{"run ACC_NOTIFICATIONS size=1"}, lines());
}

TEST_F(SwitchOnOffCheckerTest, AServiceThatGoesAwayEmptiesItsResourcesInOrderAndComesBackUnreceived) {
    for (auto resource : {Resource::ENERGYSYSTEM_NOTIFICATIONS, Resource::EXTERIORLIGHT_LIGHTFUNCTIONS,
                          Resource::EXTERIORLIGHT_LAMPS, Resource::EXTERIORLIGHT_NOTIFICATIONS,
                          Resource::EXTERIORLIGHT_LIGHTBUTTONMODULES, Resource::EXTERIORSOUND_NOTIFICATIONS}) {
        // The tag's static resource turns the runtime value into the compile-time argument that
        // noteRun needs.
        qev::visitResource(resource, [&](auto tag) { probe.addToList(resource, &noteRun<decltype(tag)::resource>); });
    }
    auto lamps = std::make_shared<std::vector<qev::ExteriorLight_Lamps>>(2);
    checker.update(Resource::EXTERIORLIGHT_LAMPS, lamps);

    // A general timeout marks the service unavailable and runs the lists of its four EXTERIORLIGHT
    // resources on empty content, while the received mark stays set. The ENERGYSYSTEM and
    // EXTERIORSOUND lists do not run.
    timeout(ConditionCheckerService::EXTERIORLIGHT, tq::ServiceTimeout::GENERAL_SERVICE_TIMEOUT);
    EXPECT_TRUE(SwitchOnOffCheckerProbe::isServiceUnavailable(checker, ConditionCheckerService::EXTERIORLIGHT));
    EXPECT_TRUE(received(Resource::EXTERIORLIGHT_LAMPS));
    // Still unavailable: nothing happens.
    timeout(ConditionCheckerService::EXTERIORLIGHT, tq::ServiceTimeout::INITIAL_SERVICE_TIMEOUT);
    timeout(ConditionCheckerService::EXTERIORLIGHT, tq::ServiceTimeout::NO_INFORMATION);

    // Going back to available clears the received mark and adds no line; the stored content stays
    // empty.
    timeout(ConditionCheckerService::EXTERIORLIGHT, tq::ServiceTimeout::SERVICE_AVAILABLE);
    EXPECT_FALSE(SwitchOnOffCheckerProbe::isServiceUnavailable(checker, ConditionCheckerService::EXTERIORLIGHT));
    EXPECT_FALSE(received(Resource::EXTERIORLIGHT_LAMPS));
    EXPECT_TRUE(SwitchOnOffCheckerProbe::storedData<Resource::EXTERIORLIGHT_LAMPS>(checker).empty());

    // One run with the lamps' two elements, then one run on empty content for each EXTERIORLIGHT
    // resource, in the order shown.
    EXPECT_EQ((Lines{"run EXTERIORLIGHT_LAMPS size=2", "run EXTERIORLIGHT_LIGHTFUNCTIONS size=0",
                     "run EXTERIORLIGHT_LAMPS size=0", "run EXTERIORLIGHT_NOTIFICATIONS size=0",
                     "run EXTERIORLIGHT_LIGHTBUTTONMODULES size=0"}),
              lines());
}

TEST_F(SwitchOnOffCheckerTest, AServiceThatGoesAwaySwitchesOffWhatNeedsItsData) {
    probe.addToList(Resource::ACC_NOTIFICATIONS, &accCondition<0xA000, 1>);
    updateAcc({{1, 1}});
    // The initial timeout empties the ACC content and reruns its list, so the condition finds no
    // type-1 element and switches 0xa000 off.
    timeout(ConditionCheckerService::ACC, tq::ServiceTimeout::INITIAL_SERVICE_TIMEOUT);
    EXPECT_EQ((Lines{"validateNotification 0xa000", "invalidateNotification 0xa000"}), lines());
}

TEST_F(SwitchOnOffCheckerTest, EveryServiceCountsAsAvailableFromTheStart) {
    probe.addToList(Resource::ACC_NOTIFICATIONS, &noteRun<Resource::ACC_NOTIFICATIONS>);
    updateAcc({{1, 1}});
    // Both calls reach a service that is already available, so neither reruns the list nor clears
    // the received mark.
    timeout(ConditionCheckerService::ACC, tq::ServiceTimeout::SERVICE_AVAILABLE);
    timeout(ConditionCheckerService::ACC, static_cast<tq::ServiceTimeout>(4));  // above 3: available too
    EXPECT_TRUE(received(Resource::ACC_NOTIFICATIONS));
    EXPECT_EQ(Lines{"run ACC_NOTIFICATIONS size=1"}, lines());
}

TEST_F(SwitchOnOffCheckerTest, AnUnknownServiceIsLoggedAndChangesNothing) {
    ara::log::LogCapture capture;
    // 48 is no known service: the checker logs its number under the CHEC context and reports
    // nothing.
    timeout(static_cast<ConditionCheckerService>(48), tq::ServiceTimeout::GENERAL_SERVICE_TIMEOUT);
    EXPECT_EQ(Lines{"SwitchOnOffChecker Service for timeout is not known: 48"}, capture.texts("CHEC"));
    EXPECT_EQ(Lines{}, lines());
}

TEST_F(SwitchOnOffCheckerTest, WithoutAnActivatorTheStateChangesSilentlyUntilOneIsBack) {
    probe.addToList(Resource::ACC_NOTIFICATIONS, &accCondition<0xA000, 1>);
    auto trace = std::make_shared<CallTrace>();
    // Replacing the fixture's pointer drops the first activator, and listTrace follows to the new
    // trace. From here the checker still changes state but has nowhere to report.
    activator = std::make_shared<qev::testing::RecordingNotificationActivator>(trace);  // the first one is gone
    listTrace = trace.get();
    updateAcc({{1, 1}});
    EXPECT_TRUE(SwitchOnOffCheckerProbe::isSwitchedOn(checker, 0xA000));
    updateAcc({{1, 0}});
    EXPECT_FALSE(SwitchOnOffCheckerProbe::isSwitchedOn(checker, 0xA000));
    std::vector<qev::Parameter> parameters(1);
    // A parameter update with no activator adds no line either.
    checker.updateParameter(parameters[0]);

    // Once an activator is set again, the next off-to-on edge is reported to it, and that is the
    // only line in its trace.
    checker.setNotificationActivator(activator);
    updateAcc({{1, 1}});
    EXPECT_EQ(Lines{"validateNotification 0xa000"}, trace->lines());
}

TEST_F(SwitchOnOffCheckerTest, ResetForgetsStateAndContentWithoutReportingAndInitializeKeepsTheContent) {
    probe.addToList(Resource::ACC_NOTIFICATIONS, &accCondition<0xA000, 1>);
    updateAcc({{1, 1}});
    // A second initialize forgets on states and received marks without reporting anything, but it
    // keeps the stored one-element content.
    ASSERT_TRUE(checker.initialize());
    EXPECT_FALSE(SwitchOnOffCheckerProbe::isSwitchedOn(checker, 0xA000));
    EXPECT_FALSE(received(Resource::ACC_NOTIFICATIONS));
    EXPECT_EQ(1u, SwitchOnOffCheckerProbe::storedData<Resource::ACC_NOTIFICATIONS>(checker).size());
    updateAcc({{1, 1}});  // true again: a new switch-on

    timeout(ConditionCheckerService::AIRBAG, tq::ServiceTimeout::GENERAL_SERVICE_TIMEOUT);
    // reset also clears service unavailability and the stored content, again without reporting;
    // the next true reading is therefore a new switch-on and gives the third validate line.
    checker.reset();
    EXPECT_FALSE(SwitchOnOffCheckerProbe::isSwitchedOn(checker, 0xA000));
    EXPECT_FALSE(SwitchOnOffCheckerProbe::isServiceUnavailable(checker, ConditionCheckerService::AIRBAG));
    EXPECT_TRUE(SwitchOnOffCheckerProbe::storedData<Resource::ACC_NOTIFICATIONS>(checker).empty());
    updateAcc({{1, 1}});
    EXPECT_EQ((Lines{"validateNotification 0xa000", "validateNotification 0xa000", "validateNotification 0xa000"}),
              lines());
}

TEST_F(SwitchOnOffCheckerTest, SwitchOnsWithParametersAndParameterUpdatesAreReported) {
    std::vector<qev::Parameter> parameters(2);
    parameters[1].notificationId = 0xA013;
    parameters[1].position = 1;
    // The second validate finds 0xA013 already on and adds no line; the one report counts both
    // parameters.
    checker.validateNotification(0xA013, parameters);
    checker.validateNotification(0xA013, parameters);
    checker.updateParameter(parameters[1]);
    checker.invalidateNotification(0xA013);
    checker.updateParameter(parameters[1]);  // not checked against the on state
    EXPECT_EQ((Lines{"validateNotification 0xa013 parameters=2", "updateParameter 0xa013/1",
                     "invalidateNotification 0xa013", "updateParameter 0xa013/1"}),
              lines());
}

std::shared_ptr<std::vector<qev::ClampControl_Clamps>> clamps(std::optional<std::uint32_t> type,
                                                              std::optional<bool> on) {
    // One clamp record whose type and on state can each be left absent.
    auto records = std::make_shared<std::vector<qev::ClampControl_Clamps>>(1);
    records->front().type = type;
    records->front().isSwitchedOn = on;
    return records;
}

// One powertrain record for element 1 whose active flag can be left absent.
std::shared_ptr<std::vector<qev::Powertrain_DisplayValues>> powertrain(std::optional<bool> active) {
    auto records = std::make_shared<std::vector<qev::Powertrain_DisplayValues>>(1);
    records->front().elementId = 1;
    records->front().isPowertrainActive = active;
    return records;
}

// Clamp 15 counts as on from the first report of on, of a missing state or of an unavailable
// clamp service, until an explicit off; each start asks for the two on-time timers once.
TEST_F(SwitchOnOffCheckerTest, ClampFifteenCountsAsOnUntilAnExplicitOff) {
    const Lines start{"startClampTimer 5000ms", "startClampTimer 30000ms"};
    // This first report already counts as on and asks for both timers. The later on report, and
    // the timeout while on, add nothing.
    checker.update(Resource::CLAMPCONTROL_CLAMPS, clamps(2, true));  // type 1 missing
    EXPECT_EQ(start, lines());
    checker.update(Resource::CLAMPCONTROL_CLAMPS, clamps(1, true));
    timeout(ConditionCheckerService::CLAMPCONTROL, tq::ServiceTimeout::GENERAL_SERVICE_TIMEOUT);
    timeout(ConditionCheckerService::CLAMPCONTROL, tq::ServiceTimeout::SERVICE_AVAILABLE);  // not received: no change
    EXPECT_EQ(start, lines());

    // An explicit off switches off with no report, and the repeated off changes nothing.
    checker.update(Resource::CLAMPCONTROL_CLAMPS, clamps(1, false));
    checker.update(Resource::CLAMPCONTROL_CLAMPS, clamps(1, false));
    EXPECT_EQ(start, lines());
    // An unavailable clamp service counts as on again, so a second pair of timer requests appears.
    // The off report that follows, while the service is still unavailable, keeps it on.
    timeout(ConditionCheckerService::CLAMPCONTROL, tq::ServiceTimeout::NO_INFORMATION);
    checker.update(Resource::CLAMPCONTROL_CLAMPS, clamps(1, false));  // unavailable still: on
    EXPECT_EQ((Lines{start[0], start[1], start[0], start[1]}), lines());
}

// A change is a watched value that is present before and after and differs; the first
// content, a lost element or member, and an unchanged value are none.
TEST_F(SwitchOnOffCheckerTest, AChangeOfAWatchedValueOpensItsWindow) {
    // The first true is first content, the second is unchanged, absent breaks the before-and-after
    // pair, and false after absent has no present value before it, so none of these is a change.
    checker.update(Resource::POWERTRAIN_DISPLAYVALUES, powertrain(true));
    checker.update(Resource::POWERTRAIN_DISPLAYVALUES, powertrain(true));
    checker.update(Resource::POWERTRAIN_DISPLAYVALUES, powertrain(std::nullopt));
    checker.update(Resource::POWERTRAIN_DISPLAYVALUES, powertrain(false));
    EXPECT_EQ(Lines{}, lines());
    // false to true on element 1 is the first change and opens the 0xa0c1 window for 1500 ms. The
    // next update replaces element 1 with element 2; element 1 is lost, so nothing opens.
    checker.update(Resource::POWERTRAIN_DISPLAYVALUES, powertrain(true));
    auto otherElement = powertrain(false);
    otherElement->front().elementId = 2;
    checker.update(Resource::POWERTRAIN_DISPLAYVALUES, otherElement);
    EXPECT_EQ(Lines{"changedTriggered 0xa0c1 0 1500ms"}, lines());

    activator->trace().clear();
    checker.update(Resource::CLAMPCONTROL_CLAMPS, clamps(1, false));
    // The clamps' first content is no change, but off to on is one; the 0xa4c2 window opens before
    // the switch-on asks for the timers.
    checker.update(Resource::CLAMPCONTROL_CLAMPS, clamps(1, true));
    EXPECT_EQ((Lines{"changedTriggered 0xa4c2 0 10000ms", "startClampTimer 5000ms", "startClampTimer 30000ms"}),
              lines());
}

// Without an activator there is no timer to end a window, so none opens; an expiry outside the
// two windows does nothing.
TEST_F(SwitchOnOffCheckerTest, WindowsOpenOnlyWithAnActivator) {
    // With an empty activator pointer, the true-to-false change that follows opens no window.
    checker.setNotificationActivator({});
    checker.update(Resource::POWERTRAIN_DISPLAYVALUES, powertrain(true));
    checker.update(Resource::POWERTRAIN_DISPLAYVALUES, powertrain(false));
    checker.setNotificationActivator(activator);
    // 0xA0C1 has no open window, and 0xA000 is neither of the two windows, so both expiries leave
    // the trace empty.
    checker.changedValidTimeExpired(0xA0C1);
    checker.changedValidTimeExpired(0xA000);
    EXPECT_EQ(Lines{}, lines());
}

}  // namespace
