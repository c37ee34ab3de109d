#pragma once

#include <cstdint>
#include <iosfwd>

namespace Zuno {
namespace Mapping {

/// The outcome of a write of the service database: of a JSON body applied to an object, of
/// the application's data handler deciding a client's write, and of the client write paths.
struct OperationResult
{
  enum Enum : std::uint32_t
  {
    ErrorOnUpdate = 0,
    /// Failed on the service side; the client write paths treat it as a failure.
    ServiceErrorOnUpdate = 1,
    ObjectUpdated = 2,
    ObjectCreated = 3,
    ObjectUnchanged = 4,
    /// The data handler accepted the write and carries it out itself (a client answer of 202).
    ObjectProcessed = 5
  };
};

/// The enumerator's name ("ErrorOnUpdate", ...), "Unknown" for any other value.
std::ostream& operator<<(std::ostream& out, OperationResult::Enum result);

}  // namespace Mapping
}  // namespace Zuno
