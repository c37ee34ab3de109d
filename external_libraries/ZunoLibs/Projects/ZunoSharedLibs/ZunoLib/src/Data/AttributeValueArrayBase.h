#pragma once

#include <cstddef>
#include <vector>

#include "Data/AttributeValueBase.h"

namespace Zuno {
namespace Data {

/// The arrays of values; there are no arrays of arrays.
class AttributeValueArrayBase : public AttributeValueBase
{
public:
  /// The elements in order; the pointers stay valid until the array changes or goes.
  virtual std::vector<const AttributeValueBase*> getValueArray() const = 0;
  virtual std::vector<AttributeValueBase*> getValueArray() = 0;
  virtual std::size_t size() const = 0;
};

}  // namespace Data
}  // namespace Zuno
