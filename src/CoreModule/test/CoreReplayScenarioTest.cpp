// Scenarios of the core module driven through its interfaces by the replay tool, each checked
// as the whole trace of the calls the core made on its outputs ("out") and trigger-result
// receivers ("trig"), with their transaction ids, and of the core's warnings. A command's
// transaction id is its script line; timer expiries carry ids the core's queue drew.
//
// Catalogue entries used (priority, displacement, show times min/short/normal in s, channel
// types, traits):
//   0xA011   4  1  1/4/6     PrimaryDisplay          confirmation possible
//   0xA05A   5  3  1/4/255   PrimaryDisplay          confirmation possible
//   0xA064  48  3  1/4/6     PrimaryDisplay, Audio   vehicle status
//   0xA43B  48  3  1/4/6     PrimaryDisplay, Audio   vehicle status, retrigger
// 0xA001 is no catalogue entry.

#include "CoreReplay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qev::testing::CoreReplay;

// The display side every scenario starts from: the four channel types and an active channel
// on PrimaryDisplay and on Audio.
const char* const DISPLAYS = R"(
channeltypes PrimaryDisplay SecondaryDisplay Audio HUD
channel primary PrimaryDisplay
channel audio Audio
)";

// name becomes the test's name through the generator given to INSTANTIATE_TEST_SUITE_P, script is
// run after DISPLAYS, and trace is the exact text that run must return. All three point at string
// literals with static storage, so copies of a Scenario stay valid for the whole test program.
struct Scenario {
    const char* name;
    const char* script;
    const char* trace;
};

// Shapes trace lines like the expected raw strings. Each of those starts right after R"( on a new
// line, hence the leading newline, and every line ends in a newline. For example, {"a", "b"} gives
// "\na\nb\n", and an empty list gives "\n".
std::string joined(const std::vector<std::string>& lines) {
    std::string text = "\n";
    for (const auto& line : lines) {
        text += line + "\n";
    }
    return text;
}

// Each expected trace covers only the scenario script's run, so its commands carry ids from 1 and
// start at @0 ms. Timers follow the catalogue show times: for 0xA064 (1/4/6 s) they fire at 1000,
// 4000 and 6000 ms. 0xA05A is reported started 2500 ms ago, so its 1 s minimal time has already
// passed and that timer fires at @0 ms. Its 4 s shortened time falls 4000 - 2500 = 1500 ms after
// now, and its 255 s normal time is not reached within the 2000 ms advance.
const Scenario SCENARIOS[] = {
    {"ValidatedNotificationIsShownAndRunsThroughItsShowTimesToTheEnd",
     R"(validate 0xA064
started 0xA064
advance 10000)",
     R"(
> [1] @0 ms validate 0xA064
[1] out notificationCreated 0xA064 vehicleStatusElement
[1] trig presentationInitialized 0xA064
[1] trig presentationStarted 0xA064
[1] out activeNotificationChanged primary shows 0xA064, audio shows 0xA064
> [2] @0 ms started 0xA064
> [3] @0 ms advance 10000
> @1000 ms timer
[1005] out notificationUpdated 0xA064 show=2 presentation=2
[1005] trig minimalPresentationShowtimeReached 0xA064
> @4000 ms timer
[1007] out notificationUpdated 0xA064 show=3 presentation=3
[1007] trig shortenedPresentationShowtimeReached 0xA064
> @6000 ms timer
[1009] out notificationUpdated 0xA064 show=3 presentation=4
[1009] trig normalPresentationShowtimeReached 0xA064
[1009] out notificationUpdated 0xA064 show=4 presentation=5
[1009] trig presentationFinished 0xA064
[1009] out activeNotificationChanged primary shows none, audio shows none
)"},

    {"PresentationReportedLateShortensTheShowTimesAndParametersTravelWithTheNotification",
     R"(validate 0xA05A 0=Hello 1=Anna
parameter 0xA05A 0=Goodbye
started 0xA05A 2500
advance 2000)",
     R"(
> [1] @0 ms validate 0xA05A 0=Hello 1=Anna
[1] out parameterCreated 0xA05A-0 0xA05A Pos: 0 Hello
[1] out parameterCreated 0xA05A-1 0xA05A Pos: 1 Anna
[1] out notificationCreated 0xA05A
[1] trig presentationInitialized 0xA05A
[1] trig presentationStarted 0xA05A
[1] out activeNotificationChanged primary shows 0xA05A
> [2] @0 ms parameter 0xA05A 0=Goodbye
[2] out parameterUpdated 0xA05A-0 0xA05A Pos: 0 Goodbye
> [3] @0 ms started 0xA05A 2500
> [4] @0 ms advance 2000
> @0 ms timer
[1006] out notificationUpdated 0xA05A show=2 presentation=2
[1006] trig minimalPresentationShowtimeReached 0xA05A
> @1500 ms timer
[1008] out notificationUpdated 0xA05A show=3 presentation=3
[1008] trig shortenedPresentationShowtimeReached 0xA05A
)"},

    {"ConfirmationIsRefusedDuringTheMinimalShowTimeAndEndsThePresentationAfterIt",
     R"(validate 0xA011
started 0xA011
advance 500
confirm 0xA011
advance 1000
confirm 0xA011)",
     R"(
> [1] @0 ms validate 0xA011
[1] out notificationCreated 0xA011
[1] trig presentationInitialized 0xA011
[1] trig presentationStarted 0xA011
[1] out activeNotificationChanged primary shows 0xA011
> [2] @0 ms started 0xA011
> [3] @0 ms advance 500
> [4] @500 ms confirm 0xA011
[4] out notificationUpdated 0xA011 show=1 presentation=1
  warn: Notifications is in repeat bucket or show state is READY: (uuid=0xA011 name=0xA011 P: 4 id=0xA011 priority=4 isValid=1 isVehicleStatus=0). So it can not be confirmed.
> [5] @500 ms advance 1000
> @1000 ms timer
[1007] out notificationUpdated 0xA011 show=2 presentation=2
[1007] trig minimalPresentationShowtimeReached 0xA011
> [6] @1500 ms confirm 0xA011
[6] trig notificationConfirmed 0xA011
[6] out notificationUpdated 0xA011 show=4 presentation=5
[6] trig presentationFinished 0xA011
[6] out activeNotificationChanged primary shows none
)"},

    {"SwitchOffWaitsForTheMinimalShowTimeAndAfterItEndsThePresentationAtOnce",
     R"(validate 0xA064
started 0xA064
advance 500
invalidate 0xA064
advance 1000
validate 0xA064
started 0xA064
advance 2000
invalidate 0xA064)",
     R"(
> [1] @0 ms validate 0xA064
[1] out notificationCreated 0xA064 vehicleStatusElement
[1] trig presentationInitialized 0xA064
[1] trig presentationStarted 0xA064
[1] out activeNotificationChanged primary shows 0xA064, audio shows 0xA064
> [2] @0 ms started 0xA064
> [3] @0 ms advance 500
> [4] @500 ms invalidate 0xA064
[4] trig notificationInvalidated 0xA064
> [5] @500 ms advance 1000
> @1000 ms timer
[1007] out notificationUpdated 0xA064 show=2 presentation=2
[1007] trig minimalPresentationShowtimeReached 0xA064
[1007] out notificationUpdated 0xA064 show=4 presentation=5
[1007] trig presentationFinished 0xA064
[1007] out activeNotificationChanged primary shows none, audio shows none
[1007] out notificationDeleted 0xA064 vehicleStatusElement
> [6] @1500 ms validate 0xA064
[6] out notificationCreated 0xA064 vehicleStatusElement
[6] trig presentationInitialized 0xA064
[6] trig presentationStarted 0xA064
[6] out activeNotificationChanged primary shows 0xA064, audio shows 0xA064
> [7] @1500 ms started 0xA064
> [8] @1500 ms advance 2000
> @2500 ms timer
[1012] out notificationUpdated 0xA064 show=2 presentation=2
[1012] trig minimalPresentationShowtimeReached 0xA064
> [9] @3500 ms invalidate 0xA064
[9] trig notificationInvalidated 0xA064
[9] out notificationUpdated 0xA064 show=4 presentation=5
[9] trig presentationFinished 0xA064
[9] out activeNotificationChanged primary shows none, audio shows none
[9] out notificationDeleted 0xA064 vehicleStatusElement
)"},

    {"PermanentlyDeactivatedIdIsRefusedInBothDirections",
     R"(permanently-deactivated 0xA011
validate 0xA011
invalidate 0xA011
validate 0xA064)",
     R"(
> [1] @0 ms permanently-deactivated 0xA011
> [2] @0 ms validate 0xA011
  warn: Notification with Id: 0xA011 cannot be activated. This notification is permanently deactivated.
> [3] @0 ms invalidate 0xA011
  warn: Notification with Id: 0xA011 can not be deactivated. This notification is permanently deactivated.
> [4] @0 ms validate 0xA064
[4] out notificationCreated 0xA064 vehicleStatusElement
[4] trig presentationInitialized 0xA064
[4] trig presentationStarted 0xA064
[4] out activeNotificationChanged primary shows 0xA064, audio shows 0xA064
)"},

    {"IdUnknownToTheCatalogueIsRefused",
     R"(validate 0xA001
invalidate 0xA001)",
     R"(
> [1] @0 ms validate 0xA001
  warn: Unknown NotificationId A001 cannot be activated.
> [2] @0 ms invalidate 0xA001
[2] trig notificationInvalidated 0xA001
  error: Notification 0xA001 can not be invalidated because it is not existing in the map
)"},

    {"RetriggerWithin1300MsKeepsTheNotificationAndAWaitOf1300MsEndsIt",
     R"(validate 0xA43B
started 0xA43B
advance 2000
invalidate 0xA43B
advance 1000
validate 0xA43B
advance 1000
invalidate 0xA43B
advance 1300
validate 0xA43B)",
     // The switch-on at 3000 ms comes within the wait: the wait that expires at 3300 ms is
     // stale. The wait begun at 4000 ms runs out; its expiry ends the notification under the
     // switch-off's transaction id.
     R"(
> [1] @0 ms validate 0xA43B
[1] out notificationCreated 0xA43B vehicleStatusElement
[1] trig presentationInitialized 0xA43B
[1] trig presentationStarted 0xA43B
[1] out activeNotificationChanged primary shows 0xA43B, audio shows 0xA43B
> [2] @0 ms started 0xA43B
> [3] @0 ms advance 2000
> @1000 ms timer
[1005] out notificationUpdated 0xA43B show=2 presentation=2
[1005] trig minimalPresentationShowtimeReached 0xA43B
> [4] @2000 ms invalidate 0xA43B
[4] trig notificationInvalidated 0xA43B
> [5] @2000 ms advance 1000
> [6] @3000 ms validate 0xA43B
[6] out notificationUpdated 0xA43B show=2 presentation=1
[6] trig presentationStarted 0xA43B
> [7] @3000 ms advance 1000
> @3300 ms timer
> @4000 ms timer
[1012] out notificationUpdated 0xA43B show=2 presentation=2
[1012] trig minimalPresentationShowtimeReached 0xA43B
> [8] @4000 ms invalidate 0xA43B
[8] trig notificationInvalidated 0xA43B
> [9] @4000 ms advance 1300
> @5300 ms timer
[8] trig notificationInvalidated 0xA43B
[8] out notificationUpdated 0xA43B show=4 presentation=5
[8] trig presentationFinished 0xA43B
[8] out activeNotificationChanged primary shows none, audio shows none
[8] out notificationDeleted 0xA43B vehicleStatusElement
> [10] @5300 ms validate 0xA43B
[10] out notificationCreated 0xA43B vehicleStatusElement
[10] trig presentationInitialized 0xA43B
[10] trig presentationStarted 0xA43B
[10] out activeNotificationChanged primary shows 0xA43B, audio shows 0xA43B
)"},
};

// The fixture is empty: GetParam() hands each test body one entry of SCENARIOS, which ValuesIn
// copies as just its three pointers.
class CoreReplayScenario : public ::testing::TestWithParam<Scenario> {};

// A fresh CoreReplay per case gives each scenario a new core, a clock at 0 ms and no channels yet.
// The lines returned by the DISPLAYS run are dropped, so the comparison covers only the scenario
// script and a mismatch shows both whole texts.
TEST_P(CoreReplayScenario, TraceIsAsExpected) {
    CoreReplay replay;
    replay.run(DISPLAYS);
    EXPECT_EQ(GetParam().trace, joined(replay.run(GetParam().script)));
}

// Each case is named after Scenario::name, so a failure reads as
// Core/CoreReplayScenario.TraceIsAsExpected/<name>. gtest accepts only letters, digits and
// underscores in these names, and each must be unique, which the camel-case names in SCENARIOS
// satisfy.
INSTANTIATE_TEST_SUITE_P(Core, CoreReplayScenario, ::testing::ValuesIn(SCENARIOS),
                         [](const ::testing::TestParamInfo<Scenario>& tested) { return std::string(tested.param.name); });

// No script runs here, so the trace holds only what the core emits while CoreReplay's constructor
// starts it. That is one line, tied to no command, so it carries the INVALID_ID tag instead of a
// number.
TEST(CoreReplay, StartAnnouncesTheVehicleStatusElementUnderTheInvalidTransactionId) {
    CoreReplay replay;
    EXPECT_EQ(joined({"[INVALID_ID] out vehicleStatusNotificationElementCreated VehicleStatusObject lists 0"}),
              joined(replay.trace()));
}

TEST(CoreReplay, ChannelRequestsReachTheStateAndANewChannelGetsWhatItsChannelTypeShows) {
    CoreReplay replay;
    replay.run(DISPLAYS);
    EXPECT_EQ(R"(
> [1] @0 ms validate 0xA064
[1] out notificationCreated 0xA064 vehicleStatusElement
[1] trig presentationInitialized 0xA064
[1] trig presentationStarted 0xA064
[1] out activeNotificationChanged primary shows 0xA064, audio shows 0xA064
> [2] @0 ms channel hud HUD
> [3] @0 ms switch audio off
> [4] @0 ms channel audio2 Audio
[4] out activeNotificationChanged audio2 shows 0xA064
[4] out channelUpdated audio2 shows 0xA064
> [5] @0 ms busy audio2 7
)",
              joined(replay.run("validate 0xA064\nchannel hud HUD\nswitch audio off\nchannel audio2 Audio\nbusy audio2 7")));
}

// fly is not a command, so run throws std::invalid_argument as its contract states; the valid line
// before it does not prevent the throw.
TEST(CoreReplay, UnknownCommandIsRefused) {
    CoreReplay replay;
    EXPECT_THROW(replay.run("validate 0xA064\nfly 0xA064"), std::invalid_argument);
}

}  // namespace
