#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include "Data/AttributeValue.h"
#include "Data/AttributeValueArrayBase.h"
#include "Data/AttributeValueObject.h"
#include "Data/AttributeValueScalars.h"
#include "Data/AttributeValueStringable.h"

namespace Zuno {
namespace Data {

/// An array of complete value objects of class E, held by value and in order. Its dynamic
/// value is a vector with the held value of each element (the UUID and URI objects
/// themselves, a copy of each data object); its JSON form is an array of the elements' JSON
/// at the array's own depth. Arrays of data objects count as object references.
template <typename E>
class AttributeValueArray : public AttributeValue<std::vector<E>, AttributeValueArrayBase>
{
public:
  using Base = AttributeValue<std::vector<E>, AttributeValueArrayBase>;
  using Base::Base;

  /// One element per item, in order (as the texts of an array of texts).
  template <typename U, typename = std::enable_if_t<!std::is_same<U, E>::value && std::is_constructible<E, const U&>::value>>
  explicit AttributeValueArray(const std::vector<U>& items) : Base(makeElements(items))
  {
  }

  std::vector<const AttributeValueBase*> getValueArray() const override;
  std::vector<AttributeValueBase*> getValueArray() override;
  std::size_t size() const override { return this->m_value.size(); }
  Poco::Dynamic::Var asGeneric() const override;

private:
  template <typename U>
  static std::vector<E> makeElements(const std::vector<U>& items)
  {
    std::vector<E> elements;
    elements.reserve(items.size());
    for (const auto& item : items)
    {
      elements.emplace_back(item);
    }
    return elements;
  }
};

using TextArrayValue = AttributeValueArray<AttributeValueStringable<std::string>>;

#define ZUNO_DATA_ARRAY_ELEMENT_CLASSES(X)      \
  X(AttributeValueStringable<std::string>)      \
  X(AttributeValueStringable<Poco::UUID>)       \
  X(AttributeValueStringable<Poco::URI>)        \
  X(AttributeValueInteger)                      \
  X(AttributeValueIntegerUnsigned)              \
  X(AttributeValueNumber)                       \
  X(AttributeValueBoolean)                      \
  X(AttributeValueObject<GenericObject<XObjectBase>>)

#define ZUNO_DATA_EXTERN_ARRAY(E)                                                  \
  extern template class AttributeValue<std::vector<E>, AttributeValueArrayBase>; \
  extern template class AttributeValueArray<E>;
ZUNO_DATA_ARRAY_ELEMENT_CLASSES(ZUNO_DATA_EXTERN_ARRAY)
#undef ZUNO_DATA_EXTERN_ARRAY

}  // namespace Data
}  // namespace Zuno
