#pragma once

#include <cstddef>

#include "Data/AttributeValueBase.h"

namespace Zuno {
namespace Data {

class XObjectBase;

/// The values that hold a whole data object.
class AttributeValueObjectBase : public AttributeValueBase
{
public:
  virtual const XObjectBase& getObject() const = 0;
  /// The number of the held object's attributes.
  virtual std::size_t size() const = 0;
};

}  // namespace Data
}  // namespace Zuno
