#pragma once

#include <cstddef>

#include "Data/AttributeValue.h"
#include "Data/AttributeValueObjectBase.h"
#include "Data/GenericObject.h"

namespace Zuno {
namespace Data {

/// A value that holds a whole data object by value: copying or destroying the value copies
/// (deeply, the id registered once more) or destroys the object. It renders the object's
/// attributes at the depth it is given, so inside an object rendered at depth 0 it shows
/// only the reference "id", "name" and "uri".
template <typename O>
class AttributeValueObject : public AttributeValue<O, AttributeValueObjectBase>
{
public:
  using AttributeValue<O, AttributeValueObjectBase>::AttributeValue;

  const O& getObject() const override { return this->m_value; }
  std::size_t size() const override { return this->m_value.size(); }
};

using ObjectValue = AttributeValueObject<GenericObject<XObjectBase>>;

extern template class AttributeValue<GenericObject<XObjectBase>, AttributeValueObjectBase>;
extern template class AttributeValueObject<GenericObject<XObjectBase>>;

}  // namespace Data
}  // namespace Zuno
