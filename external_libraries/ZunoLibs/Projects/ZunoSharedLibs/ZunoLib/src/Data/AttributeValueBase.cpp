/*
 * Orders any two values by their dynamic values, for kinds that have no order of their own.
 */
#include "Data/AttributeValueBase.h"

namespace Zuno {
namespace Data {

AttributeValueBase::~AttributeValueBase() = default;

int AttributeValueBase::compare(const AttributeValueBase& other) const
{
  const Poco::Dynamic::Var mine = asGeneric();
  const Poco::Dynamic::Var theirs = other.asGeneric();
  if (mine < theirs)
  {
    return -1;
  }
  // Two less-than tests give -1, 1 or 0; a pair that is neither less, such as a NaN against a
  // number, gives 0.
  return theirs < mine ? 1 : 0;
}

}  // namespace Data
}  // namespace Zuno
