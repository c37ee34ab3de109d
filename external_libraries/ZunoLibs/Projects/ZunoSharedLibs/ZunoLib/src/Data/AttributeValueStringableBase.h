#pragma once

#include <string>

#include "Data/AttributeValueBase.h"

namespace Zuno {
namespace Data {

/// The values with a text form: text, UUID and URI.
class AttributeValueStringableBase : public AttributeValueBase
{
public:
  virtual std::string toString() const = 0;
};

}  // namespace Data
}  // namespace Zuno
