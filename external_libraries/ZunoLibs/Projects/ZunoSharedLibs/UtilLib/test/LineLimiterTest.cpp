#include "Logging/LineLimiter.h"

#include <chrono>
#include <string>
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
  inner.flush();
  inner.flush();
  limiter.flush();
  EXPECT_EQ((std::vector<std::string>{"Warning: Left out 2 log lines about peer B",
                                      "Warning: Left out 1 log lines about peer A"}),
            log.lines());
}

}  // namespace
}  // namespace Logging
