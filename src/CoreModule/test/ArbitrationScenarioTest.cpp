// Scenarios of the arbitration with real catalogue entries, each compared as the whole
// ordered trace of the state's reports. Entries used (priority, displacement behaviour,
// show times min/short/normal in s, channel types, further traits):
//   0xA011   4  1  1/4/6     PrimaryDisplay                     confirmable
//   0xA05A   5  3  1/4/255   PrimaryDisplay                     confirmable
//   0xA064  48  3  1/4/6     PrimaryDisplay, Audio              vehicle status, confirmable
//   0xA06B  84  3  1/6/255   PrimaryDisplay, Audio, HUD         group 179
//   0xA06D  32  1  1/6/30    PrimaryDisplay, Audio, HUD         group 179
//   0xA093  50  1  2/4/255   PrimaryDisplay                     repeat strategy 2 (repeat bucket)
//   0xA0DB  20  2  1/2/2     Audio                              confirmable
//   0xA15B  21  2  1/4/255   PrimaryDisplay                     vehicle status
//   0xA43B  48  3  1/4/6     PrimaryDisplay, Audio              retrigger, vehicle status
//   0xA6D0  60  1  1/2/4     PrimaryDisplay                     group 175

#include "ArbitrationDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qev::testing::ArbitrationDriver;
using Trace = std::vector<std::string>;

// One parameterised case. Its trace is compared as a whole ordered vector, so any extra, missing
// or reordered report fails the case.
struct Scenario {
    const char* name;
    // The steps get the driver by reference. The test body builds a new driver for each scenario,
    // so scenarios share no state or clock.
    std::function<void(ArbitrationDriver&)> steps;
    Trace trace;
};

// The reports of a first notification shown on PrimaryDisplay and Audio.
Trace firstOnPrimaryAndAudio(const std::string& id, bool vehicleStatus) {
    // These are the expected first lines when nothing is shown yet and the entry uses
    // PrimaryDisplay and Audio: it is created, initialised and started at once, and both channels
    // come in one activeNotificationChanged. vehicleStatus adds the " vehicleStatusElement"
    // suffix, which 0xA064 and 0xA43B use.
    return {"> @0 ms validate " + id,
            "notificationCreated " + id + (vehicleStatus ? " vehicleStatusElement" : ""),
            "notifyThatPresentationInitialized " + id,
            "notifyThatPresentationStarted " + id,
            "activeNotificationChanged primary shows " + id + ", audio shows " + id};
}

// Adds the timer requests that follow a display's start report at 0 ms. The caller passes them in
// because entries differ, e.g. A05A_SHOWN has no normal timer.
Trace startedWithTimers(const std::string& id, const Trace& timers) {
    Trace lines{"> @0 ms presentation of " + id + " started"};
    lines.insert(lines.end(), timers.begin(), timers.end());
    return lines;
}

// Joins trace fragments in the order given, so a scenario can reuse a shared opening and add its
// own lines after it.
Trace concat(std::initializer_list<Trace> parts) {
    Trace all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// 0xA064 is validated and started at 0 ms. Its show times of 1, 4 and 6 s are requested as 1000,
// 4000 and 6000 ms timers.
const Trace A064_SHOWN = concat({firstOnPrimaryAndAudio("0xA064", true),
                                 startedWithTimers("0xA064", {"startMinimalShowtimeTimer 0xA064 1000 ms",
                                                              "startShortenedShowtimeTimer 0xA064 4000 ms",
                                                              "startNormalShowtimeTimer 0xA064 6000 ms"})});

// Written out in full because 0xA05A uses only PrimaryDisplay and is expected to request just the
// minimal (1000 ms) and shortened (4000 ms) timers.
const Trace A05A_SHOWN = {
    "> @0 ms validate 0xA05A",
    "notificationCreated 0xA05A",
    "notifyThatPresentationInitialized 0xA05A",
    "notifyThatPresentationStarted 0xA05A",
    "activeNotificationChanged primary shows 0xA05A",
    "> @0 ms presentation of 0xA05A started",
    "startMinimalShowtimeTimer 0xA05A 1000 ms",
    "startShortenedShowtimeTimer 0xA05A 4000 ms",
};

// Same shape as A064_SHOWN, since 0xA43B has the same channel types and the same 1/4/6 s show
// times.
const Trace A43B_SHOWN = concat({firstOnPrimaryAndAudio("0xA43B", true),
                                 startedWithTimers("0xA43B", {"startMinimalShowtimeTimer 0xA43B 1000 ms",
                                                              "startShortenedShowtimeTimer 0xA43B 4000 ms",
                                                              "startNormalShowtimeTimer 0xA43B 6000 ms"})});

// The shared opening of scenarios that start with 0xA064 on screen; it produces exactly
// A064_SHOWN.
void showA064(ArbitrationDriver& d) {
    d.validate(0xA064);
    d.reportStart(0xA064);
}

// A function-local static, built once on first use by ValuesIn when the suite is instantiated. The
// vector and its steps live until the program ends.
const std::vector<Scenario>& scenarios() {
    static const std::vector<Scenario> all = {
        {"FirstNotificationTakesItsChannelTypesUncheckedAndRunsThroughItsShowTimes",
         [](ArbitrationDriver& d) {
             showA064(d);
             // Fires the timers due at 1000, 4000 and 6000 ms in turn. The normal step finishes
             // 0xA064 and stops its timers, so nothing else is due before 10000 ms.
             d.advanceTo(10s);
         },
         concat({A064_SHOWN,
                 {
                     "> @1000 ms minimal show time of 0xA064",
                     "notificationUpdated 0xA064 show=2 presentation=2",
                     "notifyThatMinimalPresentationShowtimeReached 0xA064",
                     "> @4000 ms shortened show time of 0xA064",
                     "notificationUpdated 0xA064 show=3 presentation=3",
                     "notifyThatShortenedPresentationShowtimeReached 0xA064",
                     "> @6000 ms normal show time of 0xA064",
                     "notificationUpdated 0xA064 show=3 presentation=4",
                     "notifyThatNormalPresentationShowtimeReached 0xA064",
                     "stopShowtimeTimers 0xA064",
                     "notificationUpdated 0xA064 show=4 presentation=5",
                     "notifyThatPresentationFinished 0xA064",
                     "activeNotificationChanged primary shows none, audio shows none",
                 }})},

        {"DisplacementBehaviour1DisplacesAtOnceAndTheDisplacedReturnsAfterTheShortenedShowTime",
         [](ArbitrationDriver& d) {
             // 0xA011 (priority 4, behaviour 1) arrives while 0xA064 (priority 48) is on screen.
             // The expected trace postpones 0xA064 at once and shows 0xA011 on primary only, so
             // audio shows none.
             showA064(d);
             d.validate(0xA011);
             // The start report arrives while now_ is still 0, so the timers of 0xA011 are due at
             // 1000, 4000 and 6000 ms. The timers of 0xA064 were removed by stopShowtimeTimers and
             // never fire.
             d.reportStart(0xA011);
             // The 0xA011 shortened step at 4000 ms hands primary and audio back to 0xA064. No
             // start report follows for it, so no new timer requests appear.
             d.advanceTo(4s);
         },
         concat({A064_SHOWN,
                 {
                     "> @0 ms validate 0xA011",
                     "notificationCreated 0xA011",
                     "notifyThatPresentationInitialized 0xA011",
                     "notificationUpdated 0xA064 show=1 presentation=6",
                     "notifyThatPresentationPostponed 0xA064",
                     "stopShowtimeTimers 0xA064",
                     "notificationUpdated 0xA064 show=0 presentation=0",
                     "notifyThatPresentationInitialized 0xA064",
                     "notifyThatPresentationStarted 0xA011",
                     "activeNotificationChanged primary shows 0xA011, audio shows none",
                     "> @0 ms presentation of 0xA011 started",
                     "startMinimalShowtimeTimer 0xA011 1000 ms",
                     "startShortenedShowtimeTimer 0xA011 4000 ms",
                     "startNormalShowtimeTimer 0xA011 6000 ms",
                     "> @1000 ms minimal show time of 0xA011",
                     "notificationUpdated 0xA011 show=2 presentation=2",
                     "notifyThatMinimalPresentationShowtimeReached 0xA011",
                     // A less important notification takes a master channel type only
                     // from one that reached its shortened show time.
                     "> @4000 ms shortened show time of 0xA011",
                     "notificationUpdated 0xA011 show=3 presentation=3",
                     "notifyThatShortenedPresentationShowtimeReached 0xA011",
                     "notificationUpdated 0xA011 show=3 presentation=6",
                     "notifyThatPresentationPostponed 0xA011",
                     "stopShowtimeTimers 0xA011",
                     "notificationUpdated 0xA011 show=4 presentation=5",
                     "notifyThatPresentationFinished 0xA011",
                     "notifyThatPresentationStarted 0xA064",
                     "activeNotificationChanged primary shows 0xA064, audio shows 0xA064",
                 }})},

        {"DisplacementBehaviour2WaitsForTheMinimalShowTimeAndLeavesAudioEmpty",
         [](ArbitrationDriver& d) {
             // 0xA15B (priority 21, behaviour 2) only waits at validation. The switch happens at
             // 1000 ms, the minimal step of 0xA064, and advanceTo(1s) still includes that timer
             // because it is due exactly at the target.
             showA064(d);
             d.validate(0xA15B);
             d.advanceTo(1s);
         },
         concat({A064_SHOWN,
                 {
                     "> @0 ms validate 0xA15B",
                     "notificationCreated 0xA15B vehicleStatusElement",
                     "notifyThatPresentationInitialized 0xA15B",
                     "> @1000 ms minimal show time of 0xA064",
                     "notificationUpdated 0xA064 show=2 presentation=2",
                     "notifyThatMinimalPresentationShowtimeReached 0xA064",
                     "notificationUpdated 0xA064 show=2 presentation=6",
                     "notifyThatPresentationPostponed 0xA064",
                     "stopShowtimeTimers 0xA064",
                     "notificationUpdated 0xA064 show=0 presentation=0",
                     "notifyThatPresentationInitialized 0xA064",
                     "notifyThatPresentationStarted 0xA15B",
                     // 0xA064 could take Audio, but not its master channel type: it takes none.
                     "activeNotificationChanged primary shows 0xA15B, audio shows none",
                 }})},

        {"DisplacementBehaviour3WaitsForTheShortenedShowTimeBetweenEqualPriorities",
         [](ArbitrationDriver& d) {
             // 0xA43B has the same priority, 48, and behaviour 3. It is expected to wait through
             // the minimal step at 1000 ms and take over at 4000 ms, when 0xA064 reaches its
             // shortened step; 0xA064 is then finished, not queued again.
             showA064(d);
             d.validate(0xA43B);
             d.advanceTo(4s);
         },
         concat({A064_SHOWN,
                 {
                     "> @0 ms validate 0xA43B",
                     "notificationCreated 0xA43B vehicleStatusElement",
                     "notifyThatPresentationInitialized 0xA43B",
                     "> @1000 ms minimal show time of 0xA064",
                     "notificationUpdated 0xA064 show=2 presentation=2",
                     "notifyThatMinimalPresentationShowtimeReached 0xA064",
                     "> @4000 ms shortened show time of 0xA064",
                     "notificationUpdated 0xA064 show=3 presentation=3",
                     "notifyThatShortenedPresentationShowtimeReached 0xA064",
                     "notificationUpdated 0xA064 show=3 presentation=6",
                     "notifyThatPresentationPostponed 0xA064",
                     "stopShowtimeTimers 0xA064",
                     // Repeat strategy 0: displaced after its shortened show time, it is finished.
                     "notificationUpdated 0xA064 show=4 presentation=5",
                     "notifyThatPresentationFinished 0xA064",
                     "notifyThatPresentationStarted 0xA43B",
                     "activeNotificationChanged primary shows 0xA43B, audio shows 0xA43B",
                 }})},

        {"SameGroupDisplacesAtOnceOnAdmissionWhateverThePriority",
         [](ArbitrationDriver& d) {
             // Both entries belong to group 179. 0xA06B (priority 84) displaces 0xA06D (priority
             // 32) at once even though 0xA06D is more important.
             d.validate(0xA06D);
             d.reportStart(0xA06D);
             d.validate(0xA06B);
             d.reportStart(0xA06B);
             // The minimal timer of 0xA06B is due at 1000 ms and hands all three channels back to
             // 0xA06D. The timers of 0xA06D were stopped and no new start report is made, so none
             // of them fire.
             d.advanceTo(1s);
         },
         {
             "> @0 ms validate 0xA06D",
             "notificationCreated 0xA06D",
             "notifyThatPresentationInitialized 0xA06D",
             "notifyThatPresentationStarted 0xA06D",
             "activeNotificationChanged primary shows 0xA06D, audio shows 0xA06D, hud shows 0xA06D",
             "> @0 ms presentation of 0xA06D started",
             "startMinimalShowtimeTimer 0xA06D 1000 ms",
             "startShortenedShowtimeTimer 0xA06D 6000 ms",
             "startNormalShowtimeTimer 0xA06D 30000 ms",
             "> @0 ms validate 0xA06B",
             "notificationCreated 0xA06B",
             "notifyThatPresentationInitialized 0xA06B",
             "notificationUpdated 0xA06D show=1 presentation=6",
             "notifyThatPresentationPostponed 0xA06D",
             "stopShowtimeTimers 0xA06D",
             "notificationUpdated 0xA06D show=0 presentation=0",
             "notifyThatPresentationInitialized 0xA06D",
             "notifyThatPresentationStarted 0xA06B",
             "activeNotificationChanged primary shows 0xA06B, audio shows 0xA06B, hud shows 0xA06B",
             "> @0 ms presentation of 0xA06B started",
             "startMinimalShowtimeTimer 0xA06B 1000 ms",
             "startShortenedShowtimeTimer 0xA06B 6000 ms",
             // Refilling does not apply the group rule: by priority, the displaced one
             // comes back as soon as 0xA06B reached its minimal show time.
             "> @1000 ms minimal show time of 0xA06B",
             "notificationUpdated 0xA06B show=2 presentation=2",
             "notifyThatMinimalPresentationShowtimeReached 0xA06B",
             "notificationUpdated 0xA06B show=2 presentation=6",
             "notifyThatPresentationPostponed 0xA06B",
             "stopShowtimeTimers 0xA06B",
             "notificationUpdated 0xA06B show=0 presentation=0",
             "notifyThatPresentationInitialized 0xA06B",
             "notifyThatPresentationStarted 0xA06D",
             "activeNotificationChanged primary shows 0xA06D, audio shows 0xA06D, hud shows 0xA06D",
         }},

        {"ChangedChannelsArePublishedMostImportantNotificationFirstAndMasterChannelTypeFirst",
         [](ArbitrationDriver& d) {
             // There is no start report, so no timers start and all three steps happen at 0 ms.
             // 0xA0DB (Audio, behaviour 2) waits for a minimal step of 0xA064 that never comes.
             // 0xA06D (behaviour 1) displaces at once, which frees Audio for 0xA0DB. The published
             // order puts audio first, because 0xA0DB has priority 20 against 32, then primary
             // before hud for 0xA06D.
             d.validate(0xA064);
             d.validate(0xA0DB);
             d.validate(0xA06D);
         },
         concat({firstOnPrimaryAndAudio("0xA064", true),
                 {
                     "> @0 ms validate 0xA0DB",
                     "notificationCreated 0xA0DB",
                     "notifyThatPresentationInitialized 0xA0DB",
                     "> @0 ms validate 0xA06D",
                     "notificationCreated 0xA06D",
                     "notifyThatPresentationInitialized 0xA06D",
                     // 0xA06D displaces 0xA064 from its master channel type; the Audio it
                     // leaves goes to the waiting 0xA0DB, whose master channel type it is.
                     "notificationUpdated 0xA064 show=1 presentation=6",
                     "notifyThatPresentationPostponed 0xA064",
                     "stopShowtimeTimers 0xA064",
                     "notificationUpdated 0xA064 show=0 presentation=0",
                     "notifyThatPresentationInitialized 0xA064",
                     "notifyThatPresentationStarted 0xA06D",
                     "notifyThatPresentationStarted 0xA0DB",
                     "activeNotificationChanged audio shows 0xA0DB, primary shows 0xA06D, hud shows 0xA06D",
                 }})},

        {"RepeatBucketComesAfterTheReadyListWhateverThePriority",
         [](ArbitrationDriver& d) {
             // 0xA093 starts at 0 ms and requests timers at 2000 and 4000 ms only.
             d.validate(0xA093);
             d.reportStart(0xA093);
             // Fires the 2000 and 4000 ms steps of 0xA093, so it has reached its shortened step
             // before 0xA011 arrives.
             d.advanceTo(4s);
             // 0xA011 (priority 4, behaviour 1) displaces 0xA093 at once. The expected trace then
             // sends 0xA093 back to initialised, into the repeat bucket.
             d.validate(0xA011);
             // 0xA6D0 (priority 60) is less important than the 0xA011 on screen, so it only waits
             // in the ready list.
             d.validate(0xA6D0);
             // The report comes at 4000 ms, so the timers of 0xA011 are due at 5000, 8000 and
             // 10000 ms.
             d.reportStart(0xA011);
             // Fires the steps at 5000 and 8000 ms. The 10000 ms normal timer of 0xA011 is removed
             // by stopShowtimeTimers when it finishes at 8000 ms, so it never fires.
             d.advanceTo(8s);
             // Reported at 8000 ms, so the 1000, 2000 and 4000 ms timers of 0xA6D0 are due at
             // 9000, 10000 and 12000 ms.
             d.reportStart(0xA6D0);
             // All three timers of 0xA6D0 fire by 12000 ms. Only after its normal step does 0xA093
             // come back from the repeat bucket.
             d.advanceTo(12s);
         },
         {
             "> @0 ms validate 0xA093",
             "notificationCreated 0xA093 vehicleStatusElement",
             "notifyThatPresentationInitialized 0xA093",
             "notifyThatPresentationStarted 0xA093",
             "activeNotificationChanged primary shows 0xA093",
             "> @0 ms presentation of 0xA093 started",
             "startMinimalShowtimeTimer 0xA093 2000 ms",
             "startShortenedShowtimeTimer 0xA093 4000 ms",
             "> @2000 ms minimal show time of 0xA093",
             "notificationUpdated 0xA093 show=2 presentation=2",
             "notifyThatMinimalPresentationShowtimeReached 0xA093",
             "> @4000 ms shortened show time of 0xA093",
             "notificationUpdated 0xA093 show=3 presentation=3",
             "notifyThatShortenedPresentationShowtimeReached 0xA093",
             "> @4000 ms validate 0xA011",
             "notificationCreated 0xA011",
             "notifyThatPresentationInitialized 0xA011",
             "notificationUpdated 0xA093 show=3 presentation=6",
             "notifyThatPresentationPostponed 0xA093",
             "stopShowtimeTimers 0xA093",
             // Repeat strategy 2: into the repeat bucket.
             "notificationUpdated 0xA093 show=0 presentation=0",
             "notifyThatPresentationInitialized 0xA093",
             "notifyThatPresentationStarted 0xA011",
             "activeNotificationChanged primary shows 0xA011",
             "> @4000 ms validate 0xA6D0",
             "notificationCreated 0xA6D0",
             "notifyThatPresentationInitialized 0xA6D0",
             "> @4000 ms presentation of 0xA011 started",
             "startMinimalShowtimeTimer 0xA011 1000 ms",
             "startShortenedShowtimeTimer 0xA011 4000 ms",
             "startNormalShowtimeTimer 0xA011 6000 ms",
             "> @5000 ms minimal show time of 0xA011",
             "notificationUpdated 0xA011 show=2 presentation=2",
             "notifyThatMinimalPresentationShowtimeReached 0xA011",
             "> @8000 ms shortened show time of 0xA011",
             "notificationUpdated 0xA011 show=3 presentation=3",
             "notifyThatShortenedPresentationShowtimeReached 0xA011",
             "notificationUpdated 0xA011 show=3 presentation=6",
             "notifyThatPresentationPostponed 0xA011",
             "stopShowtimeTimers 0xA011",
             "notificationUpdated 0xA011 show=4 presentation=5",
             "notifyThatPresentationFinished 0xA011",
             // 0xA6D0 (priority 60) from the ready list before 0xA093 (priority 50).
             "notifyThatPresentationStarted 0xA6D0",
             "activeNotificationChanged primary shows 0xA6D0",
             "> @8000 ms presentation of 0xA6D0 started",
             "startMinimalShowtimeTimer 0xA6D0 1000 ms",
             "startShortenedShowtimeTimer 0xA6D0 2000 ms",
             "startNormalShowtimeTimer 0xA6D0 4000 ms",
             "> @9000 ms minimal show time of 0xA6D0",
             "notificationUpdated 0xA6D0 show=2 presentation=2",
             "notifyThatMinimalPresentationShowtimeReached 0xA6D0",
             "> @10000 ms shortened show time of 0xA6D0",
             "notificationUpdated 0xA6D0 show=3 presentation=3",
             "notifyThatShortenedPresentationShowtimeReached 0xA6D0",
             "> @12000 ms normal show time of 0xA6D0",
             "notificationUpdated 0xA6D0 show=3 presentation=4",
             "notifyThatNormalPresentationShowtimeReached 0xA6D0",
             "stopShowtimeTimers 0xA6D0",
             "notificationUpdated 0xA6D0 show=4 presentation=5",
             "notifyThatPresentationFinished 0xA6D0",
             "notifyThatPresentationStarted 0xA093",
             "activeNotificationChanged primary shows 0xA093",
         }},

        {"NotificationIsPulledInWhenItsMasterChannelIsSwitchedActive",
         [](ArbitrationDriver& d) {
             // Primary is off when 0xA05A, which uses only PrimaryDisplay, is validated, so it is
             // only created and initialised. Switching primary on is expected to start it and
             // publish it through both activeNotificationChanged and channelUpdated.
             d.switchChannel("primary", false);
             d.validate(0xA05A);
             d.switchChannel("primary", true);
         },
         {
             "> @0 ms channel primary switched off",
             "> @0 ms validate 0xA05A",
             "notificationCreated 0xA05A",
             "notifyThatPresentationInitialized 0xA05A",
             "> @0 ms channel primary switched on",
             "notifyThatPresentationStarted 0xA05A",
             "activeNotificationChanged primary shows 0xA05A",
             "channelUpdated primary shows 0xA05A",
         }},

        {"AnotherChannelOfAnIdleMasterChannelTypeDoesNotPullIn",
         [](ArbitrationDriver& d) {
             d.switchChannel("primary", false);
             // The second PrimaryDisplay channel gets uuid "primary-2-uuid", which matches what
             // switchChannel builds from the name "primary-2".
             d.addChannel("primary-2-uuid", "primary-2", "PrimaryDisplay", false);
             d.validate(0xA05A);
             // Expected to cause no reports at all: the trace ends with this step's marker.
             d.switchChannel("primary-2", true);
         },
         {
             "> @0 ms channel primary switched off",
             "> @0 ms channel primary-2 added inactive",
             "> @0 ms validate 0xA05A",
             "notificationCreated 0xA05A",
             "notifyThatPresentationInitialized 0xA05A",
             "> @0 ms channel primary-2 switched on",
         }},

        {"ChannelReplacedByNameShowsWhatItsChannelTypeShowsEvenWhenInactive",
         [](ArbitrationDriver& d) {
             d.validate(0xA05A);
             // Reuses the name "primary" with a new uuid. The expected trace deletes
             // "primary-uuid" and publishes 0xA05A on the new channel even though that channel is
             // inactive.
             d.addChannel("primary-2-uuid", "primary", "PrimaryDisplay", false);
         },
         {
             "> @0 ms validate 0xA05A",
             "notificationCreated 0xA05A",
             "notifyThatPresentationInitialized 0xA05A",
             "notifyThatPresentationStarted 0xA05A",
             "activeNotificationChanged primary shows 0xA05A",
             "> @0 ms channel primary added inactive",
             "channelDeleted primary-uuid",
             "activeNotificationChanged primary shows 0xA05A",
             "channelUpdated primary shows 0xA05A",
         }},

        {"SwitchOffDuringTheMinimalShowTimeEndsItAtTheMinimalStep",
         [](ArbitrationDriver& d) {
             d.validate(0xA05A);
             d.reportStart(0xA05A);
             // Invalidation at 0 ms only reports invalidity; 0xA05A stays on screen.
             d.invalidate(0xA05A);
             // The minimal step at 1000 ms ends and deletes 0xA05A. Its shortened timer at 4000 ms
             // was stopped, so nothing more appears by 5000 ms.
             d.advanceTo(5s);
         },
         concat({A05A_SHOWN,
                 {
                     "> @0 ms invalidate 0xA05A",
                     "notifyThatNotificationIsInvalid 0xA05A",
                     "> @1000 ms minimal show time of 0xA05A",
                     "notificationUpdated 0xA05A show=2 presentation=2",
                     "notifyThatMinimalPresentationShowtimeReached 0xA05A",
                     "stopShowtimeTimers 0xA05A",
                     "notificationUpdated 0xA05A show=4 presentation=5",
                     "notifyThatPresentationFinished 0xA05A",
                     "activeNotificationChanged primary shows none",
                     "notificationDeleted 0xA05A",
                 }})},

        {"SwitchedOffNotificationDisplacedDuringItsMinimalShowTimeIsRemoved",
         [](ArbitrationDriver& d) {
             d.validate(0xA05A);
             d.reportStart(0xA05A);
             d.invalidate(0xA05A);
             // No time passes: 0xA011 displaces the invalidated 0xA05A, which is finished and
             // deleted before 0xA011 starts, not queued again.
             d.validate(0xA011);
         },
         concat({A05A_SHOWN,
                 {
                     "> @0 ms invalidate 0xA05A",
                     "notifyThatNotificationIsInvalid 0xA05A",
                     "> @0 ms validate 0xA011",
                     "notificationCreated 0xA011",
                     "notifyThatPresentationInitialized 0xA011",
                     "notificationUpdated 0xA05A show=1 presentation=6",
                     "notifyThatPresentationPostponed 0xA05A",
                     "stopShowtimeTimers 0xA05A",
                     "notificationUpdated 0xA05A show=4 presentation=5",
                     "notifyThatPresentationFinished 0xA05A",
                     "notificationDeleted 0xA05A",
                     "notifyThatPresentationStarted 0xA011",
                     "activeNotificationChanged primary shows 0xA011",
                 }})},

        {"SwitchedOnAgainDuringTheMinimalShowTimeItGoesOn",
         [](ArbitrationDriver& d) {
             d.validate(0xA05A);
             d.reportStart(0xA05A);
             d.invalidate(0xA05A);
             // Validating again at 0 ms yields only the marker. The running timers stay in place,
             // so the steps at 1000 and 4000 ms fire as before and nothing ends 0xA05A by 5000 ms.
             d.validate(0xA05A);
             d.advanceTo(5s);
         },
         concat({A05A_SHOWN,
                 {
                     "> @0 ms invalidate 0xA05A",
                     "notifyThatNotificationIsInvalid 0xA05A",
                     "> @0 ms validate 0xA05A",
                     "> @1000 ms minimal show time of 0xA05A",
                     "notificationUpdated 0xA05A show=2 presentation=2",
                     "notifyThatMinimalPresentationShowtimeReached 0xA05A",
                     "> @4000 ms shortened show time of 0xA05A",
                     "notificationUpdated 0xA05A show=3 presentation=3",
                     "notifyThatShortenedPresentationShowtimeReached 0xA05A",
                 }})},

        {"ConfirmationIsRefusedBeforeTheMinimalStepAndAcceptedOnceAfterIt",
         [](ArbitrationDriver& d) {
             d.validate(0xA05A);
             d.reportStart(0xA05A);
             // This confirmation comes at 0 ms, before the minimal step. The expected trace
             // records only an update and no confirmation report.
             d.confirm(0xA05A);
             d.advanceTo(1s);
             // After the 1000 ms minimal step, the confirmation is reported and finishes 0xA05A.
             d.confirm(0xA05A);
             // 0xA05A was not deleted, so the lookup still succeeds, but the expected trace
             // records only the marker.
             d.confirm(0xA05A);
         },
         concat({A05A_SHOWN,
                 {
                     "> @0 ms confirm 0xA05A",
                     "notificationUpdated 0xA05A show=1 presentation=1",
                     "> @1000 ms minimal show time of 0xA05A",
                     "notificationUpdated 0xA05A show=2 presentation=2",
                     "notifyThatMinimalPresentationShowtimeReached 0xA05A",
                     "> @1000 ms confirm 0xA05A",
                     "notifyThatNotificationWasConfirmed 0xA05A",
                     "stopShowtimeTimers 0xA05A",
                     "notificationUpdated 0xA05A show=4 presentation=5",
                     "notifyThatPresentationFinished 0xA05A",
                     "activeNotificationChanged primary shows none",
                     "> @1000 ms confirm 0xA05A",
                 }})},

        // The web interface answered the confirmation by the waiting state it stored, and the core
        // began to show 0xA064 before the confirmation reached it: the answer stands, and the
        // channel goes on to the next one.
        {"ConfirmationAcceptedWhileWaitingIsKeptThoughTheNotificationHasJustBeenShown",
         [](ArbitrationDriver& d) {
             d.validate(0xA05A);
             d.reportStart(0xA05A);
             // Brings 0xA05A to its minimal step at 1000 ms, so the later invalidation ends it at
             // once.
             d.advanceTo(1s);
             d.validate(0xA064);
             // Both entries wait behind 0xA05A. 0xA064 (priority 48) comes before 0xA06B (priority
             // 84) once the channel is freed.
             d.validate(0xA06B);
             // Unlike an invalidation during the minimal show time, this one ends 0xA05A straight
             // away and 0xA064 takes primary and audio.
             d.invalidate(0xA05A);
             // 0xA064 has had no start report and no minimal step, yet it is confirmed and
             // finished at once, and 0xA06B follows on primary, audio and hud.
             d.confirm(0xA064, qev::ConfirmationPromise::ACCEPTED_WHILE_WAITING);
         },
         concat({A05A_SHOWN,
                 {
                     "> @1000 ms minimal show time of 0xA05A",
                     "notificationUpdated 0xA05A show=2 presentation=2",
                     "notifyThatMinimalPresentationShowtimeReached 0xA05A",
                     "> @1000 ms validate 0xA064",
                     "notificationCreated 0xA064 vehicleStatusElement",
                     "notifyThatPresentationInitialized 0xA064",
                     "> @1000 ms validate 0xA06B",
                     "notificationCreated 0xA06B",
                     "notifyThatPresentationInitialized 0xA06B",
                     "> @1000 ms invalidate 0xA05A",
                     "notifyThatNotificationIsInvalid 0xA05A",
                     "stopShowtimeTimers 0xA05A",
                     "notificationUpdated 0xA05A show=4 presentation=5",
                     "notifyThatPresentationFinished 0xA05A",
                     "notifyThatPresentationStarted 0xA064",
                     "activeNotificationChanged primary shows 0xA064, audio shows 0xA064",
                     "notificationDeleted 0xA05A",
                     "> @1000 ms confirm 0xA064 accepted while waiting",
                     "notifyThatNotificationWasConfirmed 0xA064",
                     "stopShowtimeTimers 0xA064",
                     "notificationUpdated 0xA064 show=4 presentation=5",
                     "notifyThatPresentationFinished 0xA064",
                     "notifyThatPresentationStarted 0xA06B",
                     "activeNotificationChanged primary shows 0xA06B, audio shows 0xA06B, hud shows 0xA06B",
                 }})},

        {"RetriggerWithinTheWaitKeepsTheNotificationShownWithFreshShowTimes",
         [](ArbitrationDriver& d) {
             d.validate(0xA43B);
             d.reportStart(0xA43B);
             d.advanceTo(500ms);
             // Invalidation at 500 ms requests a 1300 ms retrigger wait with request 1, due at
             // 1800 ms.
             d.invalidate(0xA43B);
             // Fires the 1000 ms minimal step; the retrigger wait is still pending.
             d.advanceTo(1500ms);
             // Validating again at 1500 ms stops the show-time timers and requests new ones, now
             // due at 2500, 5500 and 7500 ms.
             d.validate(0xA43B);
             // The retrigger timer still fires at 1800 ms because the driver never cancels
             // retrigger timers, but the trace shows no reaction to it. The new minimal step fires
             // at 2500 ms.
             d.advanceTo(2500ms);
         },
         concat({A43B_SHOWN,
                 {
                     "> @500 ms invalidate 0xA43B",
                     "notifyThatNotificationIsInvalid 0xA43B",
                     "startRetriggerTimer 0xA43B 1300 ms request 1",
                     "> @1000 ms minimal show time of 0xA43B",
                     "notificationUpdated 0xA43B show=2 presentation=2",
                     "notifyThatMinimalPresentationShowtimeReached 0xA43B",
                     "> @1500 ms validate 0xA43B",
                     "stopShowtimeTimers 0xA43B",
                     "startMinimalShowtimeTimer 0xA43B 1000 ms",
                     "startShortenedShowtimeTimer 0xA43B 4000 ms",
                     "startNormalShowtimeTimer 0xA43B 6000 ms",
                     "notificationUpdated 0xA43B show=2 presentation=1",
                     "notifyThatPresentationStarted 0xA43B",
                     "> @1800 ms retrigger wait 1 of 0xA43B expired",
                     "> @2500 ms minimal show time of 0xA43B",
                     "notificationUpdated 0xA43B show=2 presentation=2",
                     "notifyThatMinimalPresentationShowtimeReached 0xA43B",
                 }})},

        {"RetriggerWaitWithoutRetriggerEndsTheNotificationAfter1300ms",
         [](ArbitrationDriver& d) {
             d.validate(0xA43B);
             d.reportStart(0xA43B);
             d.advanceTo(2s);
             // Invalidation at 2000 ms, after the minimal step, requests a retrigger wait due at
             // 3300 ms.
             d.invalidate(0xA43B);
             // When the wait ends at 3300 ms, 0xA43B is finished and deleted. Its 4000 and 6000 ms
             // timers were stopped, so nothing more fires up to 10000 ms.
             d.advanceTo(10s);
         },
         concat({A43B_SHOWN,
                 {
                     "> @1000 ms minimal show time of 0xA43B",
                     "notificationUpdated 0xA43B show=2 presentation=2",
                     "notifyThatMinimalPresentationShowtimeReached 0xA43B",
                     "> @2000 ms invalidate 0xA43B",
                     "notifyThatNotificationIsInvalid 0xA43B",
                     "startRetriggerTimer 0xA43B 1300 ms request 1",
                     "> @3300 ms retrigger wait 1 of 0xA43B expired",
                     "notifyThatNotificationIsInvalid 0xA43B",
                     "stopShowtimeTimers 0xA43B",
                     "notificationUpdated 0xA43B show=4 presentation=5",
                     "notifyThatPresentationFinished 0xA43B",
                     "activeNotificationChanged primary shows none, audio shows none",
                     "notificationDeleted 0xA43B vehicleStatusElement",
                 }})},
    };
    return all;
}

// The fixture needs no setup, because each test builds its own driver.
class ArbitrationScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(ArbitrationScenario, ReportsTheExpectedTrace) {
    ArbitrationDriver driver;
    GetParam().steps(driver);
    // The expected trace is the first argument, so a failure prints the scenario's lines as
    // expected and the driver's lines as actual.
    EXPECT_EQ(GetParam().trace, driver.trace());
}

// The generated test names are the scenario names. gtest needs them unique and made only of
// letters, digits and underscores, which every name here is.
INSTANTIATE_TEST_SUITE_P(Arbitration, ArbitrationScenario, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& tested) { return std::string(tested.param.name); });

}  // namespace
