#include "Time/Timestamp.h"

#include <Poco/Timespan.h>
#include <gtest/gtest.h>

#include "Util/DebugUtils.h"

namespace Zuno {
namespace {

// The base lies half a step behind a whole number of steps, so the result does not depend on
// how long the test takes unless that is half a second.
TEST(TimestampTest, CountsWholeStepsOfTheResolutionSinceTheBase)
{
  Timestamp::initSystemTime(Poco::Timestamp() - (1000000 + 500) * Poco::Timespan::MILLISECONDS);

  EXPECT_EQ(1000000, Timestamp::createTimestamp(1000).asMilliseconds());
  const long fine = Timestamp::createTimestamp(1).asMilliseconds();
  EXPECT_GE(fine, 1000500);
  const long tens = Timestamp::createTimestamp().asMilliseconds();
  EXPECT_EQ(0, tens % 10);
  EXPECT_GE(tens, 1000500);
  EXPECT_EQ(0, Timestamp(0).asMilliseconds());
}

TEST(DebugUtilsTest, NamingAThreadAlwaysSucceeds)
{
  EXPECT_TRUE(DebugUtils::setThreadName("HttpSv", "Veldran"));
}

}  // namespace
}  // namespace Zuno
