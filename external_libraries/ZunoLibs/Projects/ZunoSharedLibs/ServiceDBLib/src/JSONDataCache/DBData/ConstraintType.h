#pragma once

#include <cstdint>

namespace Zuno {
namespace DBData {

/// The kind of a constraint; each kind has its own class.
enum ConstraintType : std::uint32_t
{
  OneOf = 0,       ///< ConstraintOneOf
  Enum = 1,        ///< ConstraintEnum
  Format = 2,      ///< ConstraintFormat
  Resolution = 3,  ///< ConstraintResolution
};

}  // namespace DBData
}  // namespace Zuno
