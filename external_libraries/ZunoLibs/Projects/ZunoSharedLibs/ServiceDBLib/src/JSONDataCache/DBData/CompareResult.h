#pragma once

#include <cstdint>

namespace Zuno {
namespace Util {

/// The result of comparing a first database value with a second; null orders after every
/// value.
enum CompareResult : std::uint32_t
{
  Less = 0,
  Equal = 1,
  Greater = 2,
  NotComparable = 3  ///< array against single value, arrays of different length, unknown type
};

}  // namespace Util
}  // namespace Zuno
