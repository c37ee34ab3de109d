#pragma once

#include <Poco/Dynamic/Var.h>

#include "JSONDataCache/DBData/aConstraint.h"

namespace Zuno {
namespace DBData {

/// An inclusive range of numbers with an optional grid to which values are rounded (to the
/// nearer grid point, a half step away from zero, never past the limits of the value's type)
/// before the range test; a NaN is never in range. The default limits are the finite
/// doubles: integer attributes need both limits set.
class ConstraintResolution : public aConstraint
{
public:
  ConstraintResolution();

  const Poco::Dynamic::Var& getMaximum() const { return m_maximum; }
  void setMaximum(const Poco::Dynamic::Var& maximum) { m_maximum = maximum; }
  const Poco::Dynamic::Var& getMinimum() const { return m_minimum; }
  void setMinimum(const Poco::Dynamic::Var& minimum) { m_minimum = minimum; }
  /// Empty: values are not rounded.
  const Poco::Dynamic::Var& getResolution() const { return m_resolution; }
  void setResolution(const Poco::Dynamic::Var& resolution) { m_resolution = resolution; }

  /// Round value in place (also when the range test then fails) and test the range. Limits
  /// or a resolution that do not convert to the value's type raise the conversion's
  /// exception; a resolution <= 0 of a double raises Poco::BugcheckException.
  bool checkValue(double& value) const;
  bool checkValue(long& value) const;
  bool checkValue(unsigned long& value) const;

private:
  Poco::Dynamic::Var m_maximum;
  Poco::Dynamic::Var m_minimum;
  Poco::Dynamic::Var m_resolution;
};

}  // namespace DBData
}  // namespace Zuno
