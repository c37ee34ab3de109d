#pragma once
// The bodies of the value templates, included only by the files that instantiate them.

#include <vector>

#include "Data/AttributeValue.h"
#include "Data/detail/ValueTraits.h"

namespace Zuno {
namespace Data {

template <typename T, typename Base>
const std::type_info& AttributeValue<T, Base>::type() const
{
  return typeid(T);
}

template <typename T, typename Base>
Poco::Dynamic::Var AttributeValue<T, Base>::asGeneric() const
{
  return Poco::Dynamic::Var(m_value);
}

template <typename T, typename Base>
Poco::Dynamic::Var AttributeValue<T, Base>::toJSON(int depth) const
{
  return ValueTraits<T>::json(m_value, depth);
}

template <typename T, typename Base>
bool AttributeValue<T, Base>::setValue(const AttributeValueBase& other)
{
  const auto* same = dynamic_cast<const AttributeValue<T, Base>*>(&other);
  if (same == nullptr)
  {
    return false;
  }
  if (same != this)
  {
    // A copy first: data objects are deep-copied before the held one gives up its id.
    m_value = T(same->m_value);
  }
  return true;
}

template <typename T, typename Base>
int AttributeValue<T, Base>::compare(const AttributeValueBase& other) const
{
  const auto* same = dynamic_cast<const AttributeValue<T, Base>*>(&other);
  if (same == nullptr)
  {
    return AttributeValueBase::compare(other);
  }
  if (ValueTraits<T>::less(m_value, same->m_value))
  {
    return -1;
  }
  return ValueTraits<T>::less(same->m_value, m_value) ? 1 : 0;
}

}  // namespace Data
}  // namespace Zuno
