#pragma once

#include <set>
#include <string>

#include "JSONDataCache/DBData/aConstraint.h"

namespace Zuno {
namespace DBData {

/// The texts a string attribute may take, compared exactly; an empty set allows none.
class ConstraintEnum : public aConstraint
{
public:
  ConstraintEnum() : aConstraint(Enum) {}

  const std::set<std::string>& getEnumValues() const { return m_enumValues; }
  std::set<std::string>& getEnumValues() { return m_enumValues; }
  void setEnumValues(std::set<std::string>&& values) { m_enumValues = std::move(values); }
  void setEnumValues(const std::set<std::string>& values) { m_enumValues = values; }

private:
  std::set<std::string> m_enumValues;
};

}  // namespace DBData
}  // namespace Zuno
