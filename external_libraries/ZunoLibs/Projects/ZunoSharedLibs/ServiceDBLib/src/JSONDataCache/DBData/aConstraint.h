#pragma once

#include "JSONDataCache/DBData/ConstraintType.h"
#include "JSONDataCache/DBData/aDBTableEntry.h"

namespace Zuno {
namespace DBData {

/// Base of the constraints of an attribute. The checks identify a constraint by its type and
/// then use its class. Filled while the schema is built, read-only afterwards.
class aConstraint : public aDBTableEntry
{
public:
  explicit aConstraint(ConstraintType type) : m_type(type) {}
  ~aConstraint() override;

  ConstraintType getType() const { return m_type; }

private:
  ConstraintType m_type;
};

}  // namespace DBData
}  // namespace Zuno
