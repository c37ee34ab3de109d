#pragma once
// The four plain value classes. Each only names its held type; AttributeValue does the rest,
// so they share one file instead of four one-line pairs.

#include "Data/AttributeValue.h"

namespace Zuno {
namespace Data {

extern template class AttributeValue<long, AttributeValueBase>;
extern template class AttributeValue<unsigned long, AttributeValueBase>;
extern template class AttributeValue<double, AttributeValueBase>;
extern template class AttributeValue<bool, AttributeValueBase>;

/// A signed 64-bit integer.
class AttributeValueInteger : public AttributeValue<long, AttributeValueBase>
{
public:
  using AttributeValue<long, AttributeValueBase>::AttributeValue;
};

/// An unsigned 64-bit integer.
class AttributeValueIntegerUnsigned : public AttributeValue<unsigned long, AttributeValueBase>
{
public:
  using AttributeValue<unsigned long, AttributeValueBase>::AttributeValue;
};

/// A double; a NaN compares 0 with every number.
class AttributeValueNumber : public AttributeValue<double, AttributeValueBase>
{
public:
  using AttributeValue<double, AttributeValueBase>::AttributeValue;
};

/// A boolean; false orders before true.
class AttributeValueBoolean : public AttributeValue<bool, AttributeValueBase>
{
public:
  using AttributeValue<bool, AttributeValueBase>::AttributeValue;
};

}  // namespace Data
}  // namespace Zuno
