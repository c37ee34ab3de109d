// Condition scenarios replayed against the module on a manual clock: what reaches the core, in
// order, with transaction ids and times.

#include "ConditionReplay.h"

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
    [](const auto& info) { return info.param.name; });

}  // namespace
