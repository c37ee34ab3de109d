#pragma once

#include <cstdint>

namespace Zuno {
namespace DBData {

/// The value type of an attribute; any attribute may also be an array of its type.
enum AttributeType : std::uint32_t
{
  String = 0,          ///< std::string
  Integer = 1,         ///< Poco::Int64
  Number = 2,          ///< double
  Boolean = 3,         ///< bool
  ObjectRef = 4,       ///< Poco::URI of one element
  IntegerUnsigned = 5  ///< Poco::UInt64
};

}  // namespace DBData
}  // namespace Zuno
