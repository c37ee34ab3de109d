/*
 * Writes an OperationResult::Enum to a stream as its enumerator name.
 */
#include "Mapping/OperationResult.h"

#include <ostream>

namespace Zuno {
namespace Mapping {

std::ostream& operator<<(std::ostream& out, OperationResult::Enum result)
{
  switch (result)
  {
  case OperationResult::ErrorOnUpdate:
    return out << "ErrorOnUpdate";
  case OperationResult::ServiceErrorOnUpdate:
    return out << "ServiceErrorOnUpdate";
  case OperationResult::ObjectUpdated:
    return out << "ObjectUpdated";
  case OperationResult::ObjectCreated:
    return out << "ObjectCreated";
  case OperationResult::ObjectUnchanged:
    return out << "ObjectUnchanged";
  case OperationResult::ObjectProcessed:
    return out << "ObjectProcessed";
  }
  // The switch has no default, so a value outside the enum, for example 7 cast to the type, falls
  // through to here.
  return out << "Unknown";
}

}  // namespace Mapping
}  // namespace Zuno
