#include "JSONDataCache/DBData/ConstraintResolution.h"

#include <cmath>
#include <limits>

#include <Poco/Bugcheck.h>

#include "Logging/Log.h"

namespace Zuno {
namespace DBData {

namespace {

// Written as a pass test, so that a NaN fails.
template <typename T>
bool inRange(T value, T minimum, T maximum)
{
  if (minimum <= value && value <= maximum)
  {
    return true;
  }
  ZUNO_LOG_DEBUG << "Value " << value << " not between " << minimum << " and " << maximum << "." << '\n';
  return false;
}

// Rounds a magnitude to the nearer grid point, a half step away from zero. limit is the
// largest magnitude the value's type holds for its sign: where the upper grid point lies
// beyond it, the lower one is taken, so the value never wraps.
unsigned long roundMagnitude(unsigned long magnitude, unsigned long step, unsigned long limit)
{
  const unsigned long remainder = magnitude % step;
  const unsigned long lower = magnitude - remainder;
  if (remainder < step - remainder || step > limit || lower > limit - step)
  {
    return lower;
  }
  return lower + step;
}

}  // namespace

ConstraintResolution::ConstraintResolution()
  : aConstraint(Resolution),
    m_maximum(std::numeric_limits<double>::max()),
    m_minimum(-std::numeric_limits<double>::max())
{
}

bool ConstraintResolution::checkValue(long& value) const
{
  const long minimum = m_minimum.convert<long>();
  const long maximum = m_maximum.convert<long>();
  if (!m_resolution.isEmpty())
  {
    const long step = m_resolution.convert<long>();
    if (step > 1)
    {
      // Magnitude in unsigned arithmetic so that the most negative value has one.
      const bool negative = value < 0;
      const unsigned long magnitude = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
      const unsigned long limit = negative ? 0UL - static_cast<unsigned long>(std::numeric_limits<long>::min())
                                           : static_cast<unsigned long>(std::numeric_limits<long>::max());
      const unsigned long rounded = roundMagnitude(magnitude, static_cast<unsigned long>(step), limit);
      value = negative ? static_cast<long>(0UL - rounded) : static_cast<long>(rounded);
    }
  }
  return inRange(value, minimum, maximum);
}

bool ConstraintResolution::checkValue(unsigned long& value) const
{
  const unsigned long minimum = m_minimum.convert<unsigned long>();
  const unsigned long maximum = m_maximum.convert<unsigned long>();
  if (!m_resolution.isEmpty())
  {
    const unsigned long step = m_resolution.convert<unsigned long>();
    if (step > 1)
    {
      value = roundMagnitude(value, step, std::numeric_limits<unsigned long>::max());
    }
  }
  return inRange(value, minimum, maximum);
}

bool ConstraintResolution::checkValue(double& value) const
{
  const double minimum = m_minimum.convert<double>();
  const double maximum = m_maximum.convert<double>();
  if (!m_resolution.isEmpty())
  {
    const double step = m_resolution.convert<double>();
    if (step <= 0)
    {
      poco_bugcheck_msg("invalid resolution");
    }
    const double k = 1 / step;
    value = std::round(k * value) / k;
  }
  return inRange(value, minimum, maximum);
}

}  // namespace DBData
}  // namespace Zuno
