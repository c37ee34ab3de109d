/*
 * Gives the text values their text form and compiles the string, UUID and URI classes. As a single
 * value, each gives that text as its dynamic value, so the general compare orders them by text.
 */
#include "Data/AttributeValueStringable.h"

#include "Data/detail/AttributeValueImpl.h"

namespace Zuno {
namespace Data {

template <typename T>
std::string AttributeValueStringable<T>::toString() const
{
  // The per-type trait turns the held string, UUID or URI into text.
  return ValueTraits<T>::text(this->m_value);
}

template <typename T>
Poco::Dynamic::Var AttributeValueStringable<T>::asGeneric() const
{
  return toString();
}

// Both the bases and the derived classes are compiled here, to match the extern declarations in
// the header.
template class AttributeValue<std::string, AttributeValueStringableBase>;
template class AttributeValue<Poco::UUID, AttributeValueStringableBase>;
template class AttributeValue<Poco::URI, AttributeValueStringableBase>;
template class AttributeValueStringable<std::string>;
template class AttributeValueStringable<Poco::UUID>;
template class AttributeValueStringable<Poco::URI>;

}  // namespace Data
}  // namespace Zuno
