// Condition scenarios replayed against the module on a manual clock: what reaches the core, in
// order, with transaction ids and times.

#include "ConditionReplay.h"

#include "ConditionCheckerModule/ConditionCheckerServiceResource.h"
#include "ConditionCheckerModule/testsupport/TraceText.h"

#include <ara/log/LogCapture.h>

#include <gtest/gtest.h>

#include <string>

namespace {

struct Scenario {
    std::string name;
    std::string script;
    std::string expected;
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class ConditionScenario : public ::testing::TestWithParam<Scenario> {
protected:
    ara::log::LogCapture capture;  // keeps the module's log lines out of the test output
};

TEST_P(ConditionScenario, ReachesTheCoreAsExpected) {
    qev::testing::ConditionReplay replay;
    EXPECT_EQ(GetParam().expected, replay.run(GetParam().script));
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, ConditionScenario,
    ::testing::Values(
        // A received AWV content without an element of type 2 is a missing signal: 0xA50E waits
        // until clamp 15 has been on for 5000 ms, and goes at once when clamp 15 is reported off.
        Scenario{"ClampOnTimeSwitchesOnAtItsBoundAndOffAtOnce", R"(
push CLAMPCONTROL_CLAMPS {type=1 isSwitchedOn=true}
push AWV_NOTIFICATIONS {type=1 value=0}
advance 4999
advance 1
push CLAMPCONTROL_CLAMPS {type=1 isSwitchedOn=false}
advance 30000
)",
                 R"(ON 0xA0D5 tid=0 t=0
ON 0xA50E tid=0 t=5000
OFF 0xA0D5 tid=2 t=5000
OFF 0xA50E tid=2 t=5000
)"},
        // The unavailable AWV service is a missing signal too; clamp 15 counts as on while its
        // state is missing, and the first start time stays.
        Scenario{"ClampOnTimeCountsFromTheFirstOnAndForUnavailableServices", R"(
push CLAMPCONTROL_CLAMPS {type=2 isSwitchedOn=true}
advance 3000
timeout AWV GENERAL_SERVICE_TIMEOUT
push CLAMPCONTROL_CLAMPS {type=1 isSwitchedOn=true}
advance 2000
timeout AWV SERVICE_AVAILABLE
push AWV_NOTIFICATIONS {type=2 value=8}
push AWV_NOTIFICATIONS {type=2 value=1}
)",
                 R"(ON 0xA0D5 tid=2 t=3000
ON 0xA50E tid=0 t=5000
OFF 0xA50E tid=4 t=5000
ON 0xA50E tid=5 t=5000
)"},
        // 0xA4C2 holds while clamp 15 is off, the central-locking value is 1 and the clamp state
        // changed at most 10000 ms ago. The timer that ends the window finds it still open at
        // its bound, times the remainder again and switches off just past it; a newer change
        // leaves closing to the newer timer. A clamp state that loses its value and gets it
        // back is no change.
        Scenario{"TheClampWindowEndsWithItsLastChange", R"(
push CENTRALLOCKING_NOTIFICATIONS {type=1 value=1}
push CLAMPCONTROL_CLAMPS {type=1 isSwitchedOn=true}
advance 1000
push CLAMPCONTROL_CLAMPS {type=1 isSwitchedOn=false}
advance 10001
push CLAMPCONTROL_CLAMPS {type=1 isSwitchedOn=true}
advance 3000
push CLAMPCONTROL_CLAMPS {type=1 isSwitchedOn=false}
advance 5000
push CLAMPCONTROL_CLAMPS {type=1}
push CLAMPCONTROL_CLAMPS {type=1 isSwitchedOn=false}
advance 20000
)",
                 R"(ON 0xA0D5 tid=1 t=0
ON 0xA4C2 tid=2 t=1000
OFF 0xA0D5 tid=2 t=1000
OFF 0xA4C2 tid=2 t=11001
ON 0xA0D5 tid=3 t=11001
ON 0xA4C2 tid=4 t=14001
OFF 0xA0D5 tid=4 t=14001
OFF 0xA4C2 tid=5 t=19001
ON 0xA4C2 tid=6 t=19001
OFF 0xA4C2 tid=4 t=24002
)"},
        // 0xA013 carries the ACC value of type 9: a new uuid at each switch-on, the same one
        // while the value changes, nothing while it stays.
        Scenario{"AParameterFollowsItsValueUnderOneUuid", R"(
push ACC_NOTIFICATIONS {type=9 value=3}
push ACC_NOTIFICATIONS {type=9 value=4}
push ACC_NOTIFICATIONS {type=2 value=5} {type=9 value=4}
push ACC_NOTIFICATIONS {type=9 value=0}
push ACC_NOTIFICATIONS {type=9 value=7}
)",
                 R"(ON 0xA013 tid=0 t=0 [0 #1 number=3]
PARAM 0xA013 tid=1 t=0 [0 #1 number=4]
OFF 0xA013 tid=3 t=0
ON 0xA013 tid=4 t=0 [0 #2 number=7]
)"},
        // The values of 0xA0EE and 0xA0EF come from another resource than their conditions:
        // its updates re-check the parameters (0xA0EE's first), not the conditions.
        Scenario{"ParametersFollowTheResourceTheirValuesComeFrom", R"(
push CRUISECONTROL_SYSTEMSTATUSFORHMI {isaNextEventType=9} {elementId=3 isaNextEventType=2}
push CRUISECONTROL_PARAMETERIZEDNOTIFICATIONS {elementId=1 isaPredSpeedNotification=4} {elementId=2 isaPredSpeedNotification=5}
push CRUISECONTROL_SYSTEMSTATUSFORHMI {elementId=3 isaNextEventType=6}
push CRUISECONTROL_SYSTEMSTATUSFORHMI {elementId=3 isaNextEventType=6} {elementId=4 isaNextEventType=1}
push CRUISECONTROL_PARAMETERIZEDNOTIFICATIONS {elementId=2 isaPredSpeedNotification=5}
)",
                 R"(ON 0xA0EE tid=1 t=0 [0 #1 number=2]
ON 0xA0EF tid=1 t=0 [0 #2 number=2]
PARAM 0xA0EE tid=2 t=0 [0 #1 number=6]
PARAM 0xA0EF tid=2 t=0 [0 #2 number=6]
OFF 0xA0EE tid=4 t=0
)"},
        // 0xA800 carries the four doors and the lids of one hatch element: the element of the
        // open rear lid once there is one, else the first element with an id. A missing door or
        // member leaves its value out.
        Scenario{"DoorAndLidParametersFollowTheirElements", R"(
push CARBODY_HATCHESANDTRAPS {elementId=5 isRearLidOpened=false isFrontLidContactOpened=false}
push CARBODY_DOORS {type=1 isDoorOpened=false} {type=2 isDoorOpened=true} {type=3}
push CARBODY_HATCHESANDTRAPS {elementId=4 isRearLidOpened=false} {elementId=5 isRearLidOpened=true isFrontLidContactOpened=false}
push CARBODY_DOORS {type=2 isDoorOpened=false}
push CARBODY_HATCHESANDTRAPS {elementId=5 isRearLidOpened=false}
)",
                 R"(ON 0xA800 tid=1 t=0 [0 #1 number=0] [1 #2 number=1] [2 #3] [3 #4] [4 #5 number=0] [5 #6 number=0]
PARAM 0xA800 tid=2 t=0 [4 #5 number=1]
PARAM 0xA800 tid=3 t=0 [0 #1]
PARAM 0xA800 tid=3 t=0 [1 #2 number=0]
OFF 0xA800 tid=4 t=0
)"},
        // 0xA0C1 holds while the powertrain is inactive and its state changed at most 1500 ms
        // ago; the timers of earlier changes find the window of the last change open and leave
        // the end to its own timer. A first content is no change.
        Scenario{"ThePowertrainWindowEndsWithItsLastChange", R"(
push POWERTRAIN_DISPLAYVALUES {elementId=1 isPowertrainActive=false}
push POWERTRAIN_DISPLAYVALUES {elementId=1 isPowertrainActive=true}
advance 1000
push POWERTRAIN_DISPLAYVALUES {elementId=1 isPowertrainActive=false}
advance 500
push POWERTRAIN_DISPLAYVALUES {elementId=1 isPowertrainActive=true}
advance 500
push POWERTRAIN_DISPLAYVALUES {elementId=1 isPowertrainActive=false}
advance 3000
)",
                 R"(ON 0xAA45 tid=1 t=0
ON 0xA0C1 tid=2 t=1000
OFF 0xAA45 tid=2 t=1000
ON 0xAA45 tid=3 t=1500
OFF 0xA0C1 tid=3 t=1500
ON 0xA0C1 tid=4 t=2000
OFF 0xAA45 tid=4 t=2000
OFF 0xA0C1 tid=4 t=3501
)"},
        // While the EmergencyCall service is unavailable, 0xA2CB waits for clamp 15 to be on
        // for 30000 ms; the service coming back re-evaluates nothing, its next content does.
        Scenario{"TheLongClampOnTimeWaitsThirtySeconds", R"(
push CLAMPCONTROL_CLAMPS {type=1 isSwitchedOn=true}
timeout EMERGENCYCALL GENERAL_SERVICE_TIMEOUT
advance 29999
advance 1
timeout EMERGENCYCALL SERVICE_AVAILABLE
push EMERGENCYCALL_NOTIFICATIONS {type=0 value=4}
)",
                 R"(ON 0xA0D5 tid=0 t=0
ON 0xA2CB tid=0 t=30000
ON 0xA6B2 tid=3 t=30000
OFF 0xA2CB tid=3 t=30000
)"},
        // Range values go to the parameters of 0xA293 and 0xA0BD (0xA293's first) without
        // touching their conditions; the unit keeps its lowest eight bits.
        Scenario{"RangeParametersFollowTheRangesAlone", R"(
push DRIVINGRANGE_RANGES {type=1 physicalValue=120 unit=258}
push ENERGYSYSTEM_NOTIFICATIONS {type=7 value=2}
push DRIVINGRANGE_NOTIFICATIONS {type=1 value=1}
push DRIVINGRANGE_RANGES {type=1 physicalValue=80 unit=258 valueType=2}
push ENERGYSYSTEM_NOTIFICATIONS {type=7 value=1}
push ENERGYSYSTEM_NOTIFICATIONS {type=7 value=3}
)",
                 R"(ON 0xA0BD tid=1 t=0 [0 #1 distance=120 unit=2]
ON 0xA293 tid=2 t=0 [0 #2 distance=120 unit=2]
ON 0xA26C tid=3 t=0
PARAM 0xA293 tid=3 t=0 [0 #2 distance=80 unit=2]
PARAM 0xA0BD tid=3 t=0 [0 #1 distance=80 unit=2]
ON 0xA0BE tid=5 t=0
OFF 0xA0BD tid=5 t=0
)"},
        // 0xA6D6 takes its parameters from the light-button module that requests pop-up 1; when
        // the request moves to another module, the values that differ there are reported under
        // the uuids of the switch-on.
        Scenario{"LightButtonParametersFollowTheBoundModule", R"(
push EXTERIORLIGHT_LIGHTBUTTONMODULES {elementId=2 popUpRequest=1 popUpContent=5 activeFunction=6}
push EXTERIORLIGHT_LIGHTBUTTONMODULES {elementId=2 popUpRequest=0 popUpContent=5 activeFunction=6} {elementId=3 popUpRequest=1 popUpContent=5 activeFunction=7}
push EXTERIORLIGHT_LIGHTBUTTONMODULES {elementId=3 popUpRequest=4}
)",
                 R"(ON 0xA6D6 tid=0 t=0 [0 #1 number=5] [1 #2 number=6]
PARAM 0xA6D6 tid=1 t=0 [1 #2 number=7]
OFF 0xA6D6 tid=2 t=0
)"},
        // 0xA1DF reads three resources, and an update of each re-evaluates it: an open door or
        // lid, a speed strictly above 6.0 and a confidence below 2. 0xA800 reads the same doors
        // and lids.
        Scenario{"ARowOfThreeResourcesFollowsEachOfThem", R"(
push CARBODY_DOORS {type=1 isDoorOpened=true}
push ODOMETRY_SPEEDS {type=1 value=6.5 confidence=1}
push ODOMETRY_SPEEDS {type=1 value=6.0 confidence=1}
push ODOMETRY_SPEEDS {type=1 value=6.5 confidence=2}
push ODOMETRY_SPEEDS {type=1 value=6.5 confidence=0}
push CARBODY_DOORS {type=1 isDoorOpened=false}
push CARBODY_HATCHESANDTRAPS {elementId=2 isFrontLidContactOpened=true}
)",
                 R"(ON 0xA800 tid=0 t=0 [0 #1 number=1] [1 #2] [2 #3] [3 #4] [4 #5] [5 #6]
ON 0xA1DF tid=1 t=0
OFF 0xA1DF tid=2 t=0
ON 0xA1DF tid=4 t=0
OFF 0xA1DF tid=5 t=0
OFF 0xA800 tid=5 t=0
ON 0xA1DF tid=6 t=0
ON 0xA800 tid=6 t=0 [0 #7 number=0] [1 #8] [2 #9] [3 #10] [4 #11] [5 #12 number=1]
)"},
        // Rows joined with the clamp-15 atom wait for a later clamp update; clamp 15 off takes
        // them all off. Only the first parking-brake element of type 2 counts for 0xA414.
        Scenario{"ClampRowsSwitchThroughALaterClampUpdate", R"(
push PARKINGBRAKE_NOTIFICATIONS {type=1 value=3} {type=2 value=5} {type=2 value=7}
push CLAMPCONTROL_CLAMPS {type=1 isSwitchedOn=true}
push PARKINGBRAKE_NOTIFICATIONS {type=1 value=3} {type=2 value=7}
push CLAMPCONTROL_CLAMPS {type=1 isSwitchedOn=false}
)",
                 R"(ON 0xA13A tid=1 t=0
ON 0xA0D5 tid=1 t=0
ON 0xA414 tid=2 t=0
OFF 0xA13A tid=3 t=0
OFF 0xA414 tid=3 t=0
OFF 0xA0D5 tid=3 t=0
)"},
        // 0xA6D0 (light function 5 on) and 0xA6D1 (pop-up 4 requested while function 5 is
        // reported off) never hold together; a function without its state holds neither.
        Scenario{"MutuallyExclusiveRowsHandOver", R"(
push EXTERIORLIGHT_LIGHTBUTTONMODULES {elementId=1 popUpRequest=4}
push EXTERIORLIGHT_LIGHTFUNCTIONS {functionIdentifier=5}
push EXTERIORLIGHT_LIGHTFUNCTIONS {functionIdentifier=5 isActivated=false}
push EXTERIORLIGHT_LIGHTFUNCTIONS {functionIdentifier=5 isActivated=true}
push EXTERIORLIGHT_LIGHTBUTTONMODULES {elementId=1 popUpRequest=2}
)",
                 R"(ON 0xA6D1 tid=2 t=0
ON 0xA6D0 tid=3 t=0
OFF 0xA6D1 tid=3 t=0
)"},
        // Rows with one condition switch in the order of their list: 0xA1C5 before 0xA4BF,
        // 0xAA0C before 0xA419; a park-assist change sends the new switch-on before the old
        // switch-off.
        Scenario{"RowsOfOneUpdateSwitchInListOrder", R"(
push IMMOBILIZER_INFO {elementId=1 isLocked=true stateOfLife=2} {learningKeyValue=7 learnedKeyValue=7}
push IMMOBILIZER_INFO {elementId=1 isLocked=true stateOfLife=2} {elementId=2 learningKeyValue=7 learnedKeyValue=7}
push IMMOBILIZER_INFO
push PARKINGBRAKE_NOTIFICATIONS {type=2 value=12}
push PARKASSIST_NOTIFICATIONS {type=2 value=192}
push PARKASSIST_NOTIFICATIONS {type=2 value=193}
)",
                 R"(ON 0xA1C5 tid=1 t=0
ON 0xA4BF tid=1 t=0
OFF 0xA1C5 tid=2 t=0
OFF 0xA4BF tid=2 t=0
ON 0xAA0C tid=3 t=0
ON 0xA419 tid=3 t=0
ON 0xA0AC tid=4 t=0
ON 0xA0AD tid=5 t=0
OFF 0xA0AC tid=5 t=0
)"},
        // One member, six values: a change from 2 to 6 switches 0xA0E9 on at once and 0xA0E8 off
        // after the update, although 0xA0E8 comes first in the list.
        Scenario{"OneUpdateSendsItsSwitchOnBeforeItsSwitchOff", R"(
push CRUISECONTROL_NOTIFICATIONS {type=7 value=2}
push CRUISECONTROL_NOTIFICATIONS {type=7 value=6}
push CRUISECONTROL_NOTIFICATIONS {type=7 value=3}
)",
                 R"(ON 0xA0E8 tid=0 t=0
ON 0xA0E9 tid=1 t=0
OFF 0xA0E8 tid=1 t=0
OFF 0xA0E9 tid=2 t=0
)"}),
    [](const auto& tested) { return tested.param.name; });

// With every resource received empty, no condition holds but the four that wait for a
// missing signal while clamp 15 counts as on (its state missing): three after 5000 ms, one
// after 30000 ms.
TEST(EmptyContent, SwitchesOnOnlyTheRowsOfMissingSignalsOnceClampFifteenHasBeenOnLongEnough) {
    ara::log::LogCapture capture;
    std::string script;
    for (std::size_t resource = 0; resource < qev::CONDITION_CHECKER_SERVICE_RESOURCE_COUNT; ++resource) {
        script += "push " + qev::testing::printed(static_cast<qev::ConditionCheckerServiceResource>(resource)) + "\n";
    }
    script += "advance 30000\n";
    qev::testing::ConditionReplay replay;
    EXPECT_EQ(
        "ON 0xA43C tid=17 t=5000\n"
        "ON 0xA50E tid=17 t=5000\n"
        "ON 0xA2DA tid=17 t=5000\n"
        "ON 0xA2CB tid=17 t=30000\n",
        replay.run(script));
}

}  // namespace
