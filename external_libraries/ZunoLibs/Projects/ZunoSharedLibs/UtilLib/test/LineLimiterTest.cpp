#include "Logging/LineLimiter.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Logging/LineLimitScope.h"
#include "Logging/Log.h"
#include "Logging/testing/LogRecorder.h"

namespace Logging {
namespace {

using std::chrono::seconds;

/// A limiter of "peer A" on a clock the test moves, and the lines of the facade.
class LineLimiterTest : public ::testing::Test
{
protected:
  LineLimiterTest() { Log::SetLogLevel(Poco::Message::PRIO_INFORMATION, ""); }

  testing::LogRecorder log;
  std::chrono::steady_clock::time_point now{seconds(100)};
  const LineLimitScope::Clock clock = [this] { return now; };
  LineLimiter limiter{"peer A"};
};

TEST_F(LineLimiterTest, InAScopeWarningErrorAndLimitedInfoLinesPassAFewPerWindowThenTheirCountComes)
{
  log.clear();
  {
    const LineLimitScope scope(limiter, clock);
    for (int i = 0; i < 3; ++i)
    {
      ZUNO_LOG_INFO << "info " << i << '\n';
      ZUNO_LOG_DEBUG << "below the level" << '\n';
    }
    for (int i = 0; i < 4; ++i)
    {
      ZUNO_LOG_WARNING << "warning " << i << '\n';
    }
    for (int i = 0; i < 3; ++i)
    {
      ZUNO_LOG_INFO_LIMITED << "refused " << i << '\n';
    }
    ZUNO_LOG_ERROR << "error" << '\n';
    now += LineLimiter::WINDOW - std::chrono::milliseconds(1);
    ZUNO_LOG_ERROR << "error still in the window" << '\n';
    ZUNO_LOG_CRITICAL << "critical" << '\n';
  }
  // Outside the scope nothing is held back.
  for (int i = 0; i < 6; ++i)
  {
    ZUNO_LOG_WARNING << "elsewhere" << '\n';
  }
  {
    const LineLimitScope scope(limiter, clock);
    now += std::chrono::milliseconds(1);
    ZUNO_LOG_INFO_LIMITED << "next window" << '\n';
  }

  std::vector<std::string> expected = {"Info: info 0",    "Info: info 1",    "Info: info 2",    "Warning: warning 0",
                                       "Warning: warning 1", "Warning: warning 2", "Warning: warning 3",
                                       "Info: refused 0", "Critical: critical"};
  expected.insert(expected.end(), 6, "Warning: elsewhere");
  // The count has the most severe priority it counts.
  expected.push_back("Error: Left out 4 log lines about peer A");
  expected.push_back("Info: next window");
  EXPECT_EQ(expected, log.lines());
  EXPECT_EQ(0u, limiter.leftOut());
}

TEST_F(LineLimiterTest, FlushWritesTheCountOnceAndAnInnerScopeHoldsUntilItEnds)
{
  LineLimiter inner("peer B");
  {
    const LineLimitScope outerScope(limiter, clock);
    {
      const LineLimitScope innerScope(inner, clock);
      for (int i = 0; i < 7; ++i)
      {
        ZUNO_LOG_WARNING << "B" << '\n';
      }
    }
    for (int i = 0; i < 6; ++i)
    {
      ZUNO_LOG_WARNING << "A" << '\n';
    }
  }
  EXPECT_EQ(2u, inner.leftOut());
  EXPECT_EQ(1u, limiter.leftOut());
  log.clear();
  inner.flush(now);
  inner.flush(now);
  limiter.flush(now);
  EXPECT_EQ((std::vector<std::string>{"Warning: Left out 2 log lines about peer B",
                                      "Warning: Left out 1 log lines about peer A"}),
            log.lines());
}

/// Writes a limited line of the priority and text as the source's.
void write(LineLimiter& source, const LineLimitScope::Clock& clock, Poco::Message::Priority priority,
           const std::string& text)
{
  const LineLimitScope scope(source, clock);
  ZUNO_LOG_LINE(priority, true) << text << '\n';
}

// Sources within a total: a line passes when its source and the total both let it; the total
// counts what it holds back, a source's count line among them, and says so before the next line
// it lets pass; each line left out is counted once, by whichever limit held it back.
TEST_F(LineLimiterTest, SourcesWithinATotalAreHeldToItAndEachLeftOutLineIsCountedOnce)
{
  LineLimiter total("all", 4);
  LineLimiter a("A", 2, &total);
  LineLimiter b("B", 2, &total);
  LineLimiter c("C", 2, &total);
  LineLimiter d("D", 2, &total);
  const auto warning = Poco::Message::PRIO_WARNING;
  log.clear();

  for (const char* text : {"A0", "A1", "A2"})  // A2: A's own limit
  {
    write(a, clock, warning, text);
  }
  a.flush(now);  // its count line takes the total's third place
  for (const char* text : {"B0", "B1", "B2"})  // B1: the total's; B2: B's own
  {
    write(b, clock, warning, text);
  }
  b.flush(now);  // held back by the total: its one line joins the total's count
  write(c, clock, Poco::Message::PRIO_ERROR, "C0");
  EXPECT_EQ(3u, total.leftOut());

  now += LineLimiter::WINDOW;
  for (const char* text : {"C1", "C2", "C3"})  // C3: C's own limit
  {
    write(c, clock, Poco::Message::PRIO_INFORMATION, text);
  }
  c.flush(now);
  for (const char* text : {"D0", "D1"})  // D1: the total's
  {
    write(d, clock, warning, text);
  }
  d.flush(now);
  total.flush(now);
  total.flush(now);

  EXPECT_EQ((std::vector<std::string>{"Warning: A0", "Warning: A1", "Warning: Left out 1 log lines about A",
                                      "Warning: B0",
                                      // The total's count first, with the most severe priority it counts.
                                      "Error: Left out 3 log lines about all", "Info: C1", "Info: C2",
                                      "Info: Left out 1 log lines about C", "Warning: D0",
                                      "Warning: Left out 1 log lines about all"}),
            log.lines());
}

// A total given a clock writes the count of what it left out by itself once the window in which
// it left out its first line has ended: its sources may fall silent, and no further line has to
// come for the count.
TEST_F(LineLimiterTest, ATotalGivenAClockWritesItsCountByItselfWhenItsWindowHasEnded)
{
  std::atomic<std::chrono::steady_clock::time_point> shared{now};
  const LineLimitScope::Clock sharedClock = [&shared] { return shared.load(); };
  LineLimiter total("all", 1, sharedClock);
  LineLimiter source("A", 5, &total);
  log.clear();

  write(source, sharedClock, Poco::Message::PRIO_WARNING, "A0");
  write(source, sharedClock, Poco::Message::PRIO_ERROR, "A1");  // left out by the total
  write(source, sharedClock, Poco::Message::PRIO_WARNING, "A2");
  EXPECT_EQ(2u, total.leftOut());
  shared = shared.load() + LineLimiter::WINDOW;

  ASSERT_TRUE(log.waitFor("Left out 2 log lines about all"));
  EXPECT_EQ((std::vector<std::string>{"Warning: A0", "Error: Left out 2 log lines about all"}), log.lines());
  EXPECT_EQ(0u, total.leftOut());
}

// However many sources come and go within a window, on two threads at once as a worker and
// the closes of its connections do, the log gets no more than the total, and the counts said
// add up to the lines left out.
TEST_F(LineLimiterTest, ManySourcesOnTwoThreadsGetNoMoreThanTheTotalInAWindow)
{
  constexpr unsigned TOTAL = 50;
  constexpr unsigned SOURCES = 40;  // per thread
  constexpr unsigned LINES = 7;     // per source, two past its own limit
  LineLimiter total("all", TOTAL);
  log.clear();
  const auto churn = [&](const std::string& name) {
    for (unsigned s = 0; s < SOURCES; ++s)
    {
      LineLimiter source(name + std::to_string(s), LineLimiter::LINES_PER_WINDOW, &total);
      for (unsigned i = 0; i < LINES; ++i)
      {
        write(source, clock, Poco::Message::PRIO_WARNING, "line");
      }
      source.flush(now);
    }
  };
  std::thread other(churn, "other ");
  churn("this ");
  other.join();
  const std::vector<std::string> window = log.lines();
  total.flush(now);
  const std::vector<std::string> lines = log.lines();

  EXPECT_EQ(TOTAL, window.size());
  ASSERT_EQ(TOTAL + 1, lines.size());
  EXPECT_EQ(0u, lines.back().find("Warning: Left out ")) << lines.back();
  EXPECT_NE(std::string::npos, lines.back().find(" log lines about all")) << lines.back();
  std::uint64_t said = 0;
  for (const std::string& line : lines)
  {
    said += line == "Warning: line" ? 1 : std::stoull(line.substr(std::string("Warning: Left out ").size()));
  }
  EXPECT_EQ(2u * SOURCES * LINES, said);
}

// Lines that keep coming, more than the total lets pass, do not push its count out: each window
// that left lines out is followed by its count line before the next window has ended, and every
// line is written or counted once.
TEST_F(LineLimiterTest, UnderLinesLeftOutWindowAfterWindowTheCountComesInEachWindow)
{
  std::atomic<std::chrono::steady_clock::time_point> shared{now};
  const LineLimitScope::Clock sharedClock = [&shared] { return shared.load(); };
  constexpr unsigned LIMIT = 2;
  constexpr int WINDOWS = 12;
  constexpr int STEPS = 10;  // per window
  constexpr int LINES = 3;   // per step
  {
    LineLimiter total("all", LIMIT, sharedClock);
    LineLimiter source("A", LIMIT * STEPS * LINES, &total);
    log.clear();

    for (int window = 0; window < WINDOWS; ++window)
    {
      for (int step = 0; step < STEPS; ++step)
      {
        for (int line = 0; line < LINES; ++line)
        {
          write(source, sharedClock, Poco::Message::PRIO_WARNING, "line");
        }
        shared = shared.load() + LineLimiter::WINDOW / STEPS;
      }
      // The count of the window just ended may still be on its way; the ones before it have been
      // taken, by the line that opened a window or by the limiter's thread, which may not have
      // written its line yet.
      EXPECT_TRUE(log.waitFor(" log lines about all", static_cast<std::size_t>(window))) << "after window " << window;
      EXPECT_LE(log.lines().size(), static_cast<std::size_t>(window + 1) * (LIMIT + 1)) << "after window " << window;
    }
    total.flush(shared.load());
  }  // the thread of the total has ended: no count line is still on its way
  std::uint64_t said = 0;
  for (const std::string& line : log.lines())
  {
    said += line == "Warning: line" ? 1 : std::stoull(line.substr(std::string("Warning: Left out ").size()));
  }
  EXPECT_EQ(static_cast<std::uint64_t>(WINDOWS * STEPS * LINES), said);
}

}  // namespace
}  // namespace Logging
