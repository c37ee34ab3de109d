/*
 * Tests SubscriptionSurveillance, which times the loading and total durations of subscriptions and
 * reports them to the log. evaluateLoading and evaluateTotal write warnings, and
 * handleSurveillanceTimer writes the maxima as notices and traces. The fixture's reports helper
 * filters the recorded log down to one level's surveillance lines. A subscription must be added
 * before its measurements count, and the timer runs only while at least one is registered. A RESET
 * between a start and its end discards that measurement.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Command/WebSocketRequestObject.h"
#include "Logging/testing/LogRecorder.h"
#include "SubscriptionHandling/SubscriptionRequest.h"
#include "SubscriptionHandling/SubscriptionSurveillance.h"

namespace Zuno {
namespace Service {
namespace {

const std::string EVENT = "/svc/res";

// Builds a subscribe request with "updatelimit" only when it is not negative, bound to two fixed
// addresses on [::1]; notices print the second one, port 50000.
SubscriptionRequest request(Poco::Int64 updateLimitMs = -1)
{
  std::string text = "{\"type\":\"subscribe\",\"event\":\"" + EVENT + "\"";
  if (updateLimitMs >= 0)
  {
    text += ",\"updatelimit\":" + std::to_string(updateLimitMs);
  }
  return SubscriptionRequest(Command::WebSocketRequestObject(text + "}"), Poco::Net::SocketAddress("[::1]:29700"),
                             Poco::Net::SocketAddress("[::1]:50000"));
}

class SubscriptionSurveillanceTest : public ::testing::Test
{
protected:
  /// The lines that start with the level word and the surveillance's text.
  std::vector<std::string> reports(const std::string& level)
  {
    std::vector<std::string> result;
    for (const std::string& line : log.lines())
    {
      // compare at position 0 means the line must begin with the level word.
      if (line.compare(0, level.size(), level) == 0 && line.find("SubscriptionSurveillance") != std::string::npos)
      {
        result.push_back(line);
      }
    }
    return result;
  }

  Zuno::testing::LogRecorder log;
  SubscriptionSurveillance surveillance;
  const SubscriptionRequest subscription = request();
  // Only passed to handleSurveillanceTimer, which the tests call directly to make each tick.
  Poco::Timer timer;
};

TEST_F(SubscriptionSurveillanceTest, OnlyASlowLoadingThatIsAlsoTheSlowestOfTheWindowIsWarnedAbout)
{
  surveillance.add(&subscription);
  // Only 600 and 700 are warned about: 550 and 400 each fall below a slower loading already seen
  // in the window.
  for (const Poco::UInt32 ms : {600u, 550u, 700u, 400u})
  {
    surveillance.evaluateLoading(ms, &subscription);
  }
  EXPECT_EQ((std::vector<std::string>{"Warning: SubscriptionSurveillance - high loading time: 600 ms for " + EVENT,
                                      "Warning: SubscriptionSurveillance - high loading time: 700 ms for " + EVENT}),
            reports("Warning"));
}

struct TotalCase
{
  Poco::UInt32 ms;
  Poco::Int64 updateLimitMs;  ///< -1: the default of 30
  bool warned;
};

class TotalTime : public ::testing::TestWithParam<TotalCase>
{
};

TEST_P(TotalTime, IsWarnedAboutOnlyWhenItExceedsTheUpdateLimitByMoreThanTheThreshold)
{
  Zuno::testing::LogRecorder log;
  SubscriptionSurveillance surveillance;
  const SubscriptionRequest subscription = request(GetParam().updateLimitMs);
  surveillance.add(&subscription);
  surveillance.evaluateTotal(GetParam().ms, &subscription);
  // A negative limit in the row means the request had none, so the message shows the default of
  // 30.
  const std::string limit = std::to_string(GetParam().updateLimitMs < 0 ? 30 : GetParam().updateLimitMs);
  EXPECT_EQ(GetParam().warned, log.contains("Warning: SubscriptionSurveillance - high total time: " +
                                            std::to_string(GetParam().ms) + " ms for " + EVENT +
                                            "(update limit: " + limit + " ms)"));
}

// The limit is exceeded by more than 500 ms before a warning is written. 520 against the default
// 30 is 490 over and stays silent, and 531 is 501 over and warns. 5500 against 5000 is exactly 500
// over and silent, while 5501 warns.
INSTANTIATE_TEST_SUITE_P(Table, TotalTime,
                         ::testing::Values(TotalCase{520, -1, false}, TotalCase{531, -1, true},
                                           TotalCase{2000, 5000, false}, TotalCase{5501, 5000, true},
                                           TotalCase{5500, 5000, false}));

TEST_F(SubscriptionSurveillanceTest, ANoticeOpensEachWindowOfSixTicksAndTraceLinesFillIt)
{
  surveillance.add(&subscription);
  surveillance.evaluateLoading(42, &subscription);
  surveillance.evaluateTotal(77, &subscription);
  // Seven ticks: the first opens a window with a notice, the next five write traces, and the
  // seventh opens the next window with a second notice.
  for (int tick = 0; tick < 7; ++tick)
  {
    surveillance.handleSurveillanceTimer(timer);
  }

  const std::vector<std::string> notices = reports("Notice");
  ASSERT_EQ(2u, notices.size());
  const std::string maxima = "SubscriptionSurveillance - max durations (ms):  global - loading 42, total 77; ";
  // The first notice names the peer address and event of the slowest recent subscription; the next
  // window starts from zeros and an empty name.
  EXPECT_EQ("Notice: " + maxima + "recent - loading 42, total 77 ([::1]:50000 " + EVENT + ")", notices[0]);
  EXPECT_EQ("Notice: " + maxima + "recent - loading 0, total 0 ()", notices[1]);
  const std::vector<std::string> traces = reports("Trace");
  ASSERT_EQ(5u, traces.size());
  // The recent maxima already read zero in the first trace after the notice, while the global ones
  // stay.
  EXPECT_EQ("Trace: " + maxima + "recent - loading 0, total 0", traces[0]);
}

TEST_F(SubscriptionSurveillanceTest, RemovingTheLastSubscriptionZeroesTheMaximaAndStopsTheTimer)
{
  const SubscriptionRequest other = request();
  surveillance.add(&subscription);
  surveillance.add(&other);
  EXPECT_TRUE(surveillance.isTimerRunning());
  surveillance.evaluateLoading(42, &subscription);
  surveillance.handleSurveillanceTimer(timer);

  surveillance.remove(&subscription);
  // The timer keeps running while one subscription is still registered.
  EXPECT_TRUE(surveillance.isTimerRunning());
  surveillance.remove(&other);
  EXPECT_FALSE(surveillance.isTimerRunning());
  surveillance.handleSurveillanceTimer(timer);
  // Of the two ticks so far, only one wrote a line.
  EXPECT_EQ(1u, reports("Notice").size() + reports("Trace").size());

  surveillance.add(&subscription);
  EXPECT_TRUE(surveillance.isTimerRunning());
  surveillance.handleSurveillanceTimer(timer);
  const std::vector<std::string> traces = reports("Trace");
  ASSERT_EQ(1u, traces.size());
  // After re-adding, the next tick writes a trace whose global maxima are zero, because removing
  // the last subscription reset them.
  EXPECT_NE(std::string::npos, traces[0].find("global - loading 0, total 0"));
}

// The updater loads for a pending change while the change is served on another thread, which
// ends the cycle (RESET): the load's and the cycle's ends that follow measure nothing.
TEST_F(SubscriptionSurveillanceTest, EndsOfACycleThatWasResetMeanwhileAreNotMeasured)
{
  surveillance.add(&subscription);
  surveillance.update(&subscription, SubscriptionSurveillance::TOTAL_START);
  surveillance.update(&subscription, SubscriptionSurveillance::LOADING_START);
  // The RESET falls between the starts and the ends, so the ends record no duration: the notice
  // shows zeros and no warning comes.
  surveillance.update(&subscription, SubscriptionSurveillance::RESET);
  surveillance.update(&subscription, SubscriptionSurveillance::LOADING_END);
  surveillance.update(&subscription, SubscriptionSurveillance::TOTAL_END);
  surveillance.handleSurveillanceTimer(timer);

  EXPECT_TRUE(reports("Warning").empty());
  EXPECT_NE(std::string::npos, reports("Notice").at(0).find("recent - loading 0, total 0"));
}

TEST_F(SubscriptionSurveillanceTest, EventsOfUnknownSubscriptionsAndNullPointersChangeNothing)
{
  // A null pointer is not registered and does not start the timer.
  surveillance.add(nullptr);
  EXPECT_FALSE(surveillance.isTimerRunning());
  // Events of a subscription not yet added and an evaluation with a null subscription leave the
  // maxima at zero, even after the subscription is added.
  surveillance.update(&subscription, SubscriptionSurveillance::LOADING_START);
  surveillance.update(&subscription, SubscriptionSurveillance::LOADING_END);
  surveillance.evaluateLoading(900, nullptr);
  surveillance.add(&subscription);
  surveillance.handleSurveillanceTimer(timer);
  EXPECT_NE(std::string::npos, reports("Notice").at(0).find("recent - loading 0, total 0"));
  EXPECT_TRUE(reports("Warning").empty());
}

}  // namespace
}  // namespace Service
}  // namespace Zuno
