// Show-time phases, confirmation and switch-off of the arbitration state, beyond the
// scenario table: timer durations after a late report, expiries out of order, refusals.

#include "ArbitrationDriver.h"
#include <tq/testing/Printed.h>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using qev::Notification;
using qev::QevState;
using qev::testing::ArbitrationDriver;
using tq::testing::printed;
using Trace = std::vector<std::string>;

// Copies the trace from index from to its end; from must not exceed the trace size.
Trace tail(const Trace& trace, std::size_t from) { return Trace(trace.begin() + from, trace.end()); }

// ago is how long before the report the presentation started; timers are the three expected timer
// lines.
struct LateReport {
    const char* name;
    std::chrono::milliseconds ago;
    Trace timers;
};

class PresentationStartReport : public ::testing::TestWithParam<LateReport> {};

// Each timer runs for its show time minus ago, floored at zero. At 700 ms this gives 1000 − 700 =
// 300, 4000 − 700 = 3300 and 6000 − 700 = 5300. At 7000 ms all three are 0. A negative ago leaves
// them unshortened.
TEST_P(PresentationStartReport, ShortensTheShowTimesByTheTimeAlreadyShown) {
    ArbitrationDriver driver;
    driver.validate(0xA011);  // show times 1 s, 4 s, 6 s
    driver.reportStart(0xA011, GetParam().ago);
    const auto trace = driver.trace();
    EXPECT_EQ(GetParam().timers, Trace(trace.end() - 3, trace.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Showtimes, PresentationStartReport,
    ::testing::Values(LateReport{"Timely", 0ms,
                                 {"startMinimalShowtimeTimer 0xA011 1000 ms",
                                  "startShortenedShowtimeTimer 0xA011 4000 ms",
                                  "startNormalShowtimeTimer 0xA011 6000 ms"}},
                      LateReport{"ReportedAfter700ms", 700ms,
                                 {"startMinimalShowtimeTimer 0xA011 300 ms",
                                  "startShortenedShowtimeTimer 0xA011 3300 ms",
                                  "startNormalShowtimeTimer 0xA011 5300 ms"}},
                      LateReport{"ReportedAfterTheNormalShowTime", 7000ms,
                                 {"startMinimalShowtimeTimer 0xA011 0 ms", "startShortenedShowtimeTimer 0xA011 0 ms",
                                  "startNormalShowtimeTimer 0xA011 0 ms"}},
                      LateReport{"StartInTheFuture", -500ms,
                                 {"startMinimalShowtimeTimer 0xA011 1000 ms",
                                  "startShortenedShowtimeTimer 0xA011 4000 ms",
                                  "startNormalShowtimeTimer 0xA011 6000 ms"}}),
    [](const ::testing::TestParamInfo<LateReport>& tested) { return std::string(tested.param.name); });

// Only the minimal timer starts, since the 255 values start none. Its duration is the 0 s minimal
// show time plus the 250 offset minus the 100 ms delay: 150 ms.
TEST(Showtimes, ShowTimesOf255StartNoTimerAndTheShowAtOffsetIsAdded) {
    ArbitrationDriver driver;
    driver.state().setShowAtOffset(250);
    driver.validate(0xA000);  // show times 0 s, 255, 255
    driver.reportStart(0xA000, 100ms);
    EXPECT_EQ("startMinimalShowtimeTimer 0xA000 150 ms", driver.trace().back());
    EXPECT_EQ(0u, driver.notification(0xA000)->getShowAt());  // displacement behaviour 1
}

// presentationStarted is refused for a notification never switched on. It logs and starts no
// timer.
TEST(Showtimes, StartOfANotificationThatIsNotShownIsRefused) {
    ArbitrationDriver driver;
    EXPECT_FALSE(driver.state().presentationStarted(0xA05A, std::chrono::steady_clock::now()));
    EXPECT_TRUE(driver.logs().contains("Could not start timers for notification 0xA05A. This notification is not active."));
    EXPECT_TRUE(driver.trace().empty());
}

// A NORMAL expiry during the minimal phase first passes through the MINIMAL and SHORTENED steps,
// so the observer sees every phase in order. Show state goes 2, 3, 3, 4 and presentation state
// goes 2, 3, 4, 5. Then the timers are stopped and primary is freed.
TEST(Showtimes, NormalExpiryDuringTheMinimalShowTimeReportsEveryPhaseInOrder) {
    ArbitrationDriver driver;
    driver.validate(0xA011);
    const auto from = driver.trace().size();

    EXPECT_TRUE(driver.state().showtimeReached(QevState::ShowtimeType::NORMAL, 0xA011));

    EXPECT_EQ((Trace{
                  "notificationUpdated 0xA011 show=2 presentation=2",
                  "notifyThatMinimalPresentationShowtimeReached 0xA011",
                  "notificationUpdated 0xA011 show=3 presentation=3",
                  "notifyThatShortenedPresentationShowtimeReached 0xA011",
                  "notificationUpdated 0xA011 show=3 presentation=4",
                  "notifyThatNormalPresentationShowtimeReached 0xA011",
                  "stopShowtimeTimers 0xA011",
                  "notificationUpdated 0xA011 show=4 presentation=5",
                  "notifyThatPresentationFinished 0xA011",
                  "activeNotificationChanged primary shows none",
              }),
              tail(driver.trace(), from));
    const auto logs = driver.logs().texts("CORE");
    // The second search starts at the first hit, so the two warnings must be logged in this order.
    const auto first = std::find(logs.begin(), logs.end(),
                                 "Unexpected showtime reached for 0xA011! Simulate missing showstate SHORTENED_SHOWTIME");
    ASSERT_NE(logs.end(), first);
    EXPECT_NE(logs.end(),
              std::find(first, logs.end(), "Unexpected showtime reached for 0xA011! Simulate missing showstate NORMAL_SHOWTIME"));
}

// A second MINIMAL expiry is too late because that state was already reached. An expiry for
// 0xA05A, which is not active, is also dropped. Neither changes the trace or the show state.
TEST(Showtimes, LateExpiriesAreDropped) {
    ArbitrationDriver driver;
    driver.validate(0xA011);
    ASSERT_TRUE(driver.state().showtimeReached(QevState::ShowtimeType::MINIMAL, 0xA011));
    const auto from = driver.trace().size();

    EXPECT_FALSE(driver.state().showtimeReached(QevState::ShowtimeType::MINIMAL, 0xA011));
    EXPECT_FALSE(driver.state().showtimeReached(QevState::ShowtimeType::MINIMAL, 0xA05A));

    EXPECT_EQ(from, driver.trace().size());
    EXPECT_EQ(Notification::ShowState::MINIMAL_SHOWTIME_REACHED, driver.notification(0xA011)->getShowState());
    EXPECT_TRUE(driver.logs().contains("Show time reached for notification with ID 0xA011 which is too late! Event dropped!"));
    EXPECT_TRUE(driver.logs().contains("Show time reached for notification with ID 0xA05A which is not active anymore."));
}

// Confirming a waiting notification finishes it without showing it and removes it from the ready
// list. It stays in the map. The second confirmation is refused and adds only the driver's own
// input line.
TEST(Confirmation, OfAWaitingNotificationFinishesItWithoutShowingIt) {
    ArbitrationDriver driver;
    driver.validate(0xA064);
    driver.validate(0xA05A);  // waits: behaviour 3 against 0xA064 in its minimal show time
    const auto waiting = driver.notification(0xA05A);
    const auto from = driver.trace().size();

    driver.confirm(0xA05A);
    driver.confirm(0xA05A);

    EXPECT_EQ((Trace{
                  "> @0 ms confirm 0xA05A",
                  "notifyThatNotificationWasConfirmed 0xA05A",
                  "notificationUpdated 0xA05A show=4 presentation=5",
                  "notifyThatPresentationFinished 0xA05A",
                  "> @0 ms confirm 0xA05A",
              }),
              tail(driver.trace(), from));
    EXPECT_TRUE(driver.logs().contains("Confirmed notification is not active: " + printed(*waiting)));
    EXPECT_TRUE(driver.logs().contains("Notification: " + printed(*waiting) +
                                       " was already confirmed. So it can not be confirmed again."));
    EXPECT_TRUE(driver.state().getReadyNotifications().empty());
    EXPECT_EQ(waiting, driver.notification(0xA05A));  // still known
}

// 0xA15B cannot be confirmed, and an unknown uuid is refused too. Neither adds a trace line.
TEST(Confirmation, IsRefusedForUnknownAndNotConfirmableNotifications) {
    ArbitrationDriver driver;
    driver.validate(0xA15B);  // confirmation not possible
    const auto from = driver.trace().size();

    EXPECT_FALSE(driver.state().confirmNotification(driver.notification(0xA15B)->getUuid()));
    EXPECT_FALSE(driver.state().confirmNotification("no-such-uuid"));

    EXPECT_EQ(from, driver.trace().size());
    EXPECT_TRUE(driver.logs().contains("Confirmation not required for notification: " +
                                       printed(*driver.notification(0xA15B))));
    EXPECT_TRUE(driver.logs().contains("Notification with UUID: no-such-uuid does not exist. So it can not be confirmed."));
}

// 0xA06B is shown for 6 s, then displaced into the repeat bucket by 0xA011. It is shown again at 7
// s when 0xA011 is confirmed, and is already STARTED without a new reportStart.
TEST(Confirmation, OfANotificationFromTheRepeatBucketIsAcceptedAtOnce) {
    ArbitrationDriver driver;
    driver.validate(0xA06B);  // repeat strategy 2
    driver.reportStart(0xA06B);
    driver.advanceTo(6s);
    driver.validate(0xA011);  // sends 0xA06B into the repeat bucket
    driver.reportStart(0xA011);
    driver.advanceTo(7s);
    driver.confirm(0xA011);  // 0xA06B is shown again from the repeat bucket
    const auto again = driver.notification(0xA06B);
    ASSERT_TRUE(driver.state().checkIfNotificationIsActive(0xA06B));
    ASSERT_EQ(Notification::PresentationState::STARTED, again->getPresentationState());

    // The confirmation ends the shown-again presentation and frees the notification's channel.
    EXPECT_TRUE(driver.state().confirmNotification(again->getUuid()));
    EXPECT_FALSE(driver.state().checkIfNotificationIsActive(0xA06B));
    EXPECT_EQ(Notification::PresentationState::FINISHED, again->getPresentationState());
}

// 0xA05A was switched off during its minimal show time and is still shown. Of the three refused
// switch-offs, only the invalid id 0xFFFFFFFF is merely logged. The unknown 0xA011 and the
// already-invalid 0xA05A are still reported to the observer as invalid.
TEST(SwitchOff, IsRefusedForTheInvalidIdAndReportedForUnknownOrInvalidNotifications) {
    ArbitrationDriver driver;
    driver.validate(0xA05A);
    driver.invalidate(0xA05A);  // stays shown until its minimal show time
    const auto invalid = driver.notification(0xA05A);
    const auto from = driver.trace().size();

    EXPECT_FALSE(driver.state().invalidateNotification(0xFFFFFFFF));
    EXPECT_FALSE(driver.state().invalidateNotification(0xA011));
    EXPECT_FALSE(driver.state().invalidateNotification(0xA05A));

    EXPECT_EQ((Trace{"notifyThatNotificationIsInvalid 0xA011", "notifyThatNotificationIsInvalid 0xA05A"}),
              tail(driver.trace(), from));
    EXPECT_TRUE(driver.logs().contains(
        "Notification can not be invalidated because the notification id 0xFFFFFFFF is not valid"));
    EXPECT_TRUE(driver.logs().contains("Notification 0xA011 can not be invalidated because it is not existing in the map"));
    EXPECT_TRUE(driver.logs().contains("Notification can not be invalidated because it is already invalid: " +
                                       printed(*invalid)));
}

// A waiting notification is switched off, reported as invalid and deleted, all in one call, and
// leaves the ready list.
TEST(SwitchOff, OfAWaitingNotificationRemovesItAtOnce) {
    ArbitrationDriver driver;
    driver.validate(0xA064);
    driver.validate(0xA05A);  // waits
    const auto from = driver.trace().size();

    driver.invalidate(0xA05A);

    EXPECT_EQ((Trace{"> @0 ms invalidate 0xA05A", "notifyThatNotificationIsInvalid 0xA05A", "notificationDeleted 0xA05A"}),
              tail(driver.trace(), from));
    EXPECT_TRUE(driver.state().getReadyNotifications().empty());
    EXPECT_FALSE(driver.state().getNotificationByNotificationId(0xA05A));
}

// Two switch-offs at 1 s start two retrigger waits with request ids 1 and 2, and both expire at
// 2300 ms (1 s + 1300 ms). Wait 1 carries an older id and is ignored. Wait 2 invalidates the
// notification: timers stop, it finishes, primary and audio are freed, and it is deleted from the
// vehicle-status element.
TEST(Retrigger, AnExpiryCarryingAnOlderRequestIdIsIgnored) {
    ArbitrationDriver driver;
    driver.validate(0xA43B);
    driver.reportStart(0xA43B);
    driver.advanceTo(1s);
    driver.invalidate(0xA43B);
    driver.invalidate(0xA43B);
    const auto from = driver.trace().size();

    driver.advanceTo(2300ms);

    EXPECT_EQ((Trace{
                  "> @2300 ms retrigger wait 1 of 0xA43B expired",
                  "> @2300 ms retrigger wait 2 of 0xA43B expired",
                  "notifyThatNotificationIsInvalid 0xA43B",
                  "stopShowtimeTimers 0xA43B",
                  "notificationUpdated 0xA43B show=4 presentation=5",
                  "notifyThatPresentationFinished 0xA43B",
                  "activeNotificationChanged primary shows none, audio shows none",
                  "notificationDeleted 0xA43B vehicleStatusElement",
              }),
              tail(driver.trace(), from));
    EXPECT_TRUE(driver.logs().contains("Retrigger duration expired for notification ID=0xA43B and RetriggerRequestId=1. "
                                       "Notification is not there or RetriggerRequestId was increased."));
    EXPECT_TRUE(driver.logs().contains("Retrigger duration expired for notification ID=0xA43B and RetriggerRequestId=2 "
                                       "which was not retriggered. Notification will be invalidated."));
}

// The request id is incremented on switch-off, and 255 wraps to 0 in the timer's request.
TEST(Retrigger, RequestIdWrapsAfter255) {
    ArbitrationDriver driver;
    driver.validate(0xA43B);
    driver.notification(0xA43B)->setRetriggerRequestId(255);
    driver.invalidate(0xA43B);
    EXPECT_EQ("startRetriggerTimer 0xA43B 1300 ms request 0", driver.trace().back());
}

}  // namespace
