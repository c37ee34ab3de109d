/*
 * Index form of an array attribute value, holding one SimpleValue per element for matching and
 * ordering. The constructor takes a Var that holds a ValueVectorPtr or is empty. match succeeds
 * when any element matches, and operator< orders arrays element by element.
 */
#include "JSONDataCache/DBData/ArrayValue.h"

#include <algorithm>

#include "JSONDataCache/DBData/AttributeValue.h"
#include "Logging/Log.h"

namespace Zuno {
namespace DBData {
namespace Index {

ArrayValue::ArrayValue(const Poco::Dynamic::Var& value)
{
  // An empty Var gives an empty array, while a Var of any type other than ValueVectorPtr makes
  // extract throw.
  const ValueVectorPtr elements = value.isEmpty() ? ValueVectorPtr() : value.extract<ValueVectorPtr>();
  if (elements.isNull())
  {
    ZUNO_LOG_TRACE << "Initialise ArrayValue with empty value" << '\n';
    return;
  }
  m_values.reserve(elements->size());
  for (const auto& element : *elements)
  {
    m_values.emplace_back(element);
  }
}

bool ArrayValue::match(const Poco::Dynamic::Var& value) const
{
  // An empty array matches nothing.
  return std::any_of(m_values.begin(), m_values.end(), [&](const SimpleValue& v) { return v.match(value); });
}

bool ArrayValue::match(const Command::WildcardMatcher& matcher) const
{
  return std::any_of(m_values.begin(), m_values.end(), [&](const SimpleValue& v) { return v.match(matcher); });
}

bool ArrayValue::operator<(const ArrayValue& other) const
{
  // Compares elements in turn with SimpleValue's operator<, and a proper prefix sorts before the
  // longer array.
  return std::lexicographical_compare(m_values.begin(), m_values.end(), other.m_values.begin(), other.m_values.end());
}

}  // namespace Index
}  // namespace DBData
}  // namespace Zuno
