/*
 * Compiles the shared bodies of the four plain value classes: signed and unsigned integers, double
 * and boolean.
 */
#include "Data/AttributeValueScalars.h"

#include "Data/detail/AttributeValueImpl.h"

namespace Zuno {
namespace Data {

template class AttributeValue<long, AttributeValueBase>;
template class AttributeValue<unsigned long, AttributeValueBase>;
template class AttributeValue<double, AttributeValueBase>;
template class AttributeValue<bool, AttributeValueBase>;

}  // namespace Data
}  // namespace Zuno
