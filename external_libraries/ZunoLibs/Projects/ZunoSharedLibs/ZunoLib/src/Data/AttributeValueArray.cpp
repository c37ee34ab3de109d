/*
 * Builds the element views and the dynamic value of the arrays, then compiles each array class
 * named in the header's list here. Other files see only the extern declarations, so an element
 * class added to the list is built here.
 */
#include "Data/AttributeValueArray.h"

#include "Data/detail/AttributeValueImpl.h"

namespace Zuno {
namespace Data {

template <typename E>
std::vector<const AttributeValueBase*> AttributeValueArray<E>::getValueArray() const
{
  std::vector<const AttributeValueBase*> elements;
  elements.reserve(this->m_value.size());
  for (const auto& element : this->m_value)
  {
    // The pointers point into the vector, so they stay valid only until it reallocates or goes.
    elements.push_back(&element);
  }
  return elements;
}

template <typename E>
std::vector<AttributeValueBase*> AttributeValueArray<E>::getValueArray()
{
  std::vector<AttributeValueBase*> elements;
  elements.reserve(this->m_value.size());
  for (auto& element : this->m_value)
  {
    elements.push_back(&element);
  }
  return elements;
}

template <typename E>
Poco::Dynamic::Var AttributeValueArray<E>::asGeneric() const
{
  std::vector<Poco::Dynamic::Var> elements;
  elements.reserve(this->m_value.size());
  for (const auto& element : this->m_value)
  {
    // The held value is taken, not the text, so a UUID array gives Poco::UUID objects.
    elements.emplace_back(element.value());
  }
  return elements;
}

// Each element class needs both its array base and its array class compiled.
#define ZUNO_DATA_INSTANTIATE_ARRAY(E)                                    \
  template class AttributeValue<std::vector<E>, AttributeValueArrayBase>; \
  template class AttributeValueArray<E>;
ZUNO_DATA_ARRAY_ELEMENT_CLASSES(ZUNO_DATA_INSTANTIATE_ARRAY)
#undef ZUNO_DATA_INSTANTIATE_ARRAY

}  // namespace Data
}  // namespace Zuno
