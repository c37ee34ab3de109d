/*
 * Compiles the only object value class, for generic data objects, with its AttributeValue base.
 */
#include "Data/AttributeValueObject.h"

#include "Data/detail/AttributeValueImpl.h"

namespace Zuno {
namespace Data {

template class AttributeValue<GenericObject<XObjectBase>, AttributeValueObjectBase>;
template class AttributeValueObject<GenericObject<XObjectBase>>;

}  // namespace Data
}  // namespace Zuno
