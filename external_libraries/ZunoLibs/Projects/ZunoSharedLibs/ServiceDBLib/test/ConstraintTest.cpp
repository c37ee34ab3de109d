/*
 * Tests the two constraint types. ConstraintOneOf turns each "service.resource.element" class into
 * a lower-cased reference, and checkUrlPath matches a URL path against those references.
 * ConstraintResolution::checkValue takes a long, unsigned long or double by reference. It first
 * rounds that value in place to the resolution grid and only then tests it against the minimum and
 * maximum. Because of that order, a value can be rewritten and still fail.
 */
#include <cmath>
#include <limits>

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "Command/UrlPath.h"
#include "JSONDataCache/DBData/ConstraintOneOf.h"
#include "JSONDataCache/DBData/ConstraintResolution.h"
#include "Logging/testing/LogRecorder.h"

namespace Zuno {
namespace DBData {
namespace {

TEST(ConstraintTest, OneOfClassesAreSplitIntoLowerCasedParts)
{
  ConstraintOneOf constraint;
  // "Svc..Elem" still has three parts; its empty middle part becomes an empty resource, as the
  // next asserts show.
  constraint.setClasses({"Svc.Res.Elem", "Svc..Elem"});
  ASSERT_EQ(2u, constraint.getAllowedReferences().size());
  const auto first = constraint.getAllowedReferences()[0];
  EXPECT_EQ("svc", first.service);
  EXPECT_EQ("res", first.resource);
  EXPECT_EQ("elem", first.element);
  EXPECT_EQ("", constraint.getAllowedReferences()[1].resource);
  // getClasses keeps the text exactly as given, while the references hold the lower-cased copies.
  EXPECT_EQ("Svc.Res.Elem", constraint.getClasses()[0]);
}

TEST(ConstraintTest, AOneOfClassWithoutThreePartsIsABug)
{
  // One entry has too few dot-separated parts and the other has too many.
  for (const std::string bad : {"Svc.Res", "Svc.Res.Elem.X"})
  {
    ConstraintOneOf constraint;
    try
    {
      // The valid class comes first, so the asserts after the catch show what is left after a
      // failure: every class text is kept, but only the references parsed before the bad entry
      // remain.
      constraint.setClasses({"A.B.C", bad});
      FAIL() << bad;
    }
    catch (const Poco::BugcheckException& e)
    {
      EXPECT_NE(std::string::npos, e.message().find("Invalid OneOf value")) << e.message();
    }
    EXPECT_EQ(2u, constraint.getClasses().size());
    EXPECT_EQ(1u, constraint.getAllowedReferences().size());
  }
}

TEST(ConstraintTest, OneOfComparesServiceAndResourceIgnoringCase)
{
  ConstraintOneOf constraint;
  constraint.setClasses({"other.things.x", "svc.res.anything"});
  // Only the second class matches here, and its element part "anything" is never compared;
  // upper-case letters in the path still match.
  EXPECT_TRUE(constraint.checkUrlPath(Command::UrlPath("/SVC/Res")));
  // A leading prefix and a trailing element UUID do not stop the service and resource from being
  // recognised.
  EXPECT_TRUE(constraint.checkUrlPath(Command::UrlPath("/api/v1/svc/res/4f1c7c0e-2b7a-4f5e-9a3c-0d2b6f1e8a11")));
  EXPECT_FALSE(constraint.checkUrlPath(Command::UrlPath("/svc/other")));
  // Service and resource are matched by position, so swapping them fails.
  EXPECT_FALSE(constraint.checkUrlPath(Command::UrlPath("/res/svc")));
}

// One table row: the limits, the grid (0 means none), the input, the value checkValue must leave
// behind, and the expected result.
struct RoundingCase
{
  long minimum;
  long maximum;
  long resolution;  // 0: none
  long value;
  long rounded;
  bool passes;
};

// Lets gtest name a failing row in readable words instead of dumping the struct's bytes.
void PrintTo(const RoundingCase& c, std::ostream* out)
{
  *out << c.value << " on a grid of " << c.resolution;
}

class IntegerResolutionTest : public ::testing::TestWithParam<RoundingCase>
{
};

TEST_P(IntegerResolutionTest, RoundsToTheGridThenTestsTheRange)
{
  const RoundingCase& c = GetParam();
  ConstraintResolution constraint;
  constraint.setMinimum(c.minimum);
  constraint.setMaximum(c.maximum);
  // With a resolution of 0, setResolution is never called, so the value is only range-checked and
  // never rounded.
  if (c.resolution != 0)
  {
    constraint.setResolution(c.resolution);
  }
  // Uses a copy, because checkValue rewrites its argument with the rounded value.
  long value = c.value;
  EXPECT_EQ(c.passes, constraint.checkValue(value)) << c.value;
  EXPECT_EQ(c.rounded, value) << c.value;

  // Repeats the case as unsigned long, but only when neither the value nor the minimum is
  // negative.
  if (c.value >= 0 && c.minimum >= 0)
  {
    unsigned long unsignedValue = static_cast<unsigned long>(c.value);
    EXPECT_EQ(c.passes, constraint.checkValue(unsignedValue)) << c.value;
    EXPECT_EQ(static_cast<unsigned long>(c.rounded), unsignedValue) << c.value;
  }
}

// Worked rows: on a grid of 10, 104 rounds down to 100 and passes, while 106 rounds up to 110 and
// then fails the maximum of 100. Halves round away from zero, so 15 becomes 20 and -15 becomes
// -20. On a grid of 3, 4 becomes 3, 5 becomes 6, 13 becomes 12 and -5 becomes -6.
INSTANTIATE_TEST_SUITE_P(Cases, IntegerResolutionTest,
                         ::testing::Values(RoundingCase{0, 200, 0, 0, 0, true}, RoundingCase{0, 200, 0, 200, 200, true},
                                           RoundingCase{0, 200, 0, -1, -1, false},
                                           RoundingCase{0, 200, 0, 201, 201, false},
                                           RoundingCase{0, 100, 10, 96, 100, true},
                                           RoundingCase{0, 100, 10, 104, 100, true},
                                           RoundingCase{0, 100, 10, 106, 110, false},
                                           RoundingCase{-100, 100, 10, 14, 10, true},
                                           RoundingCase{-100, 100, 10, 15, 20, true},
                                           RoundingCase{-100, 100, 10, -15, -20, true},
                                           RoundingCase{-100, 100, 3, 4, 3, true},
                                           RoundingCase{-100, 100, 3, 5, 6, true},
                                           RoundingCase{-100, 100, 3, 13, 12, true},
                                           RoundingCase{-100, 100, 3, -4, -3, true},
                                           RoundingCase{-100, 100, 3, -5, -6, true},
                                           RoundingCase{0, 100, 1, 7, 7, true}));

// When the nearest multiple cannot be represented, the other neighbour is taken. The unsigned
// maximum ends in 5, so it goes down to ...610 instead of up. The long minimum, ending in 808,
// goes to ...800 instead of ...810, and the long maximum, ending in 807, goes to ...800. Each of
// them still fails the range.
TEST(ConstraintTest, RoundingNeverWrapsAtTheLimitsOfTheType)
{
  ConstraintResolution constraint;
  constraint.setMinimum(0);
  constraint.setMaximum(1000);
  constraint.setResolution(10);
  unsigned long largest = std::numeric_limits<unsigned long>::max();
  EXPECT_FALSE(constraint.checkValue(largest));
  EXPECT_EQ(18446744073709551610UL, largest);

  // The resolution of 10 stays set; only the limits change.
  constraint.setMinimum(-100);
  constraint.setMaximum(100);
  long smallest = std::numeric_limits<long>::min();
  EXPECT_FALSE(constraint.checkValue(smallest));
  EXPECT_EQ(-9223372036854775800L, smallest);
  long greatest = std::numeric_limits<long>::max();
  EXPECT_FALSE(constraint.checkValue(greatest));
  EXPECT_EQ(9223372036854775800L, greatest);
}

TEST(ConstraintTest, ARangeFailureIsLoggedAtDebugLevel)
{
  testing::LogRecorder log;
  ConstraintResolution constraint;
  constraint.setMinimum(0);
  constraint.setMaximum(200);
  long value = 201;
  EXPECT_FALSE(constraint.checkValue(value));
  // The failed check is logged with the rounded value and both limits, at debug level.
  EXPECT_TRUE(log.contains("Debug: Value 201 not between 0 and 200.")) << ::testing::PrintToString(log.lines());
}

// With no limits set, 1e300 passes and NaN fails, but a long throws RangeException, so integer
// checks need explicit limits.
TEST(ConstraintTest, DoubleValuesRoundHalfAwayFromZeroAndTheDefaultLimitsSuitOnlyDoubles)
{
  ConstraintResolution constraint;
  double huge = 1e300;
  EXPECT_TRUE(constraint.checkValue(huge));
  double notANumber = std::nan("");
  EXPECT_FALSE(constraint.checkValue(notANumber));
  long integer = 5;
  EXPECT_THROW(constraint.checkValue(integer), Poco::RangeException);

  // 0.25 lies halfway on the 0.5 grid and rounds away from zero, giving 0.5; -0.25 gives -0.5.
  constraint.setResolution(0.5);
  double quarter = 0.25;
  EXPECT_TRUE(constraint.checkValue(quarter));
  EXPECT_DOUBLE_EQ(0.5, quarter);
  double negativeQuarter = -0.25;
  EXPECT_TRUE(constraint.checkValue(negativeQuarter));
  EXPECT_DOUBLE_EQ(-0.5, negativeQuarter);

  constraint.setResolution(0.1);
  // 0.26 rounds to 0.3 and then fails the maximum of 0.2; the variable keeps the rounded value
  // anyway.
  constraint.setMaximum(0.2);
  double value = 0.26;
  EXPECT_FALSE(constraint.checkValue(value));
  EXPECT_DOUBLE_EQ(0.3, value);

  // Setting the resolution to 0 explicitly makes checkValue throw, unlike never setting it at all.
  constraint.setResolution(0);
  EXPECT_THROW(constraint.checkValue(value), Poco::BugcheckException);
}

TEST(ConstraintTest, LimitsThatCannotConvertRaise)
{
  ConstraintResolution constraint;
  // An empty Var as the minimum cannot be converted, so checkValue throws InvalidAccessException.
  constraint.setMinimum(Poco::Dynamic::Var());
  double value = 1;
  EXPECT_THROW(constraint.checkValue(value), Poco::InvalidAccessException);
}

}  // namespace
}  // namespace DBData
}  // namespace Zuno
