/*
 * Compares and wildcard-matches a single index key value, and caches the value's text form for
 * matching.
 */
#include "JSONDataCache/DBData/SimpleValue.h"

#include "JSONDataCache/DBData/Attribute.h"

namespace Zuno {
namespace DBData {
namespace Index {

bool SimpleValue::match(const Poco::Dynamic::Var& value) const
{
  return m_value == value;
}

bool SimpleValue::match(const Command::WildcardMatcher& matcher) const
{
  if (!m_textForm.isSpecified())
  {
    Poco::Dynamic::Var text = m_value;
    Attribute::convertToString(text);
    m_textForm = text.isEmpty() ? std::string() : text.extract<std::string>();
  }
  return matcher.match(m_textForm.value());
}

bool SimpleValue::operator<(const SimpleValue& other) const
{
  // Null is handled first: two nulls give false (equal keys), null against a value gives false,
  // and a value against null gives true, so null sorts last.
  if (m_value.isEmpty() || other.m_value.isEmpty())
  {
    return !m_value.isEmpty();
  }
  return m_value < other.m_value;
}

}  // namespace Index
}  // namespace DBData
}  // namespace Zuno
